#include "features/lists/list_mark.h"

#include "core/model/list_icons.h"
#include "shared/ui/color/hct.h"
#include "shared/ui/color/tonal_palette.h"
#include "shared/ui/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace pw {

MarkColors markColors(std::uint32_t argb, ui::Brightness brightness)
{
    const color::Hct stored = color::Hct::fromArgb(argb | 0xFF000000u);
    const color::TonalPalette tones{stored.hue, stored.chroma};
    const bool dark = brightness == ui::Brightness::dark;
    return {QColor::fromRgba(tones.tone(dark ? 80 : 40)), QColor::fromRgba(tones.tone(dark ? 20 : 100))};
}

ListMark::ListMark(std::string iconKey, std::uint32_t color, int side, QWidget* parent)
    : QWidget(parent), iconKey_(std::move(iconKey)), color_(color)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ListMark::setMark(std::string iconKey, std::uint32_t color)
{
    if (iconKey == iconKey_ && color == color_)
        return;
    iconKey_ = std::move(iconKey);
    color_ = color;
    update();
}

void ListMark::paintEvent(QPaintEvent*)
{
    const MarkColors colors = markColors(color_, ui::brightnessAt(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    const qreal side = width();
    square.addRoundedRect(QRectF(rect()), side * 0.28, side * 0.28);
    painter.fillPath(square, colors.square);
    const int iconSide = qRound(side * 0.54);
    const QRect iconRect((width() - iconSide) / 2, (height() - iconSide) / 2, iconSide, iconSide);
    ui::icon(QString::fromLatin1(iconFor(iconKey_).symbol), colors.icon).paint(&painter, iconRect);
}

} // namespace pw
