#include "features/lists/list_mark.h"

#include "features/lists/list_icons.h"
#include "shared/ui/icons.h"
#include "shared/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace pw {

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
    const ui::Brightness brightness = ui::brightnessAt(this);
    const ui::ThemeColors colors = ui::themeColors(brightness);
    const QColor listColor = QColor::fromRgba(color_);
    const auto blend = [](float surface, float tint) { return surface + (tint - surface) * 0.15f; };
    const QColor fill = QColor::fromRgbF(blend(colors.surface.redF(), listColor.redF()),
                                         blend(colors.surface.greenF(), listColor.greenF()),
                                         blend(colors.surface.blueF(), listColor.blueF()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    const qreal side = width();
    square.addRoundedRect(QRectF(rect()), side * 0.28, side * 0.28);
    painter.fillPath(square, fill);
    const int iconSide = qRound(side * 0.54);
    const QRect iconRect((width() - iconSide) / 2, (height() - iconSide) / 2, iconSide, iconSide);
    const QColor ink = brightness == ui::Brightness::dark ? colors.onSurface : listColor;
    ui::icon(QString::fromLatin1(iconFor(iconKey_).symbol), ink).paint(&painter, iconRect);
}

} // namespace pw
