/*
 * Turns a list's stored colour into theme-dependent shades and paints the list mark, a rounded
 * square with the list's icon. It offers this as a free function for any painter and as a small
 * widget that repaints only when its icon or colour changes.
 */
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
    // Alpha is forced to opaque, so a stored value without alpha still yields the hue and chroma
    // of its RGB part.
    const color::Hct stored = color::Hct::fromArgb(argb | 0xFF000000u);
    const color::TonalPalette tones{stored.hue, stored.chroma};
    const bool dark = brightness == ui::Brightness::dark;
    return {QColor::fromRgba(tones.tone(dark ? 80 : 40)), QColor::fromRgba(tones.tone(dark ? 20 : 100))};
}

ListMark::ListMark(std::string iconKey, std::uint32_t color, int side, QWidget* parent)
    : QWidget(parent), iconKey_(std::move(iconKey)), color_(color)
{
    setFixedSize(side, side);
    // Mouse events pass through to the widget underneath, such as the tile holding the mark.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ListMark::setMark(std::string iconKey, std::uint32_t color)
{
    // An unchanged mark skips the repaint.
    if (iconKey == iconKey_ && color == color_)
        return;
    iconKey_ = std::move(iconKey);
    color_ = color;
    update();
}

void ListMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintListMark(&painter, QRectF(rect()), iconKey_, color_, ui::brightnessAt(this));
}

void paintListMark(QPainter* painter, const QRectF& square, const std::string& iconKey, std::uint32_t color,
                   ui::Brightness brightness)
{
    const MarkColors colors = markColors(color, brightness);
    // save and restore keep the antialiasing hint from leaking into the caller's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal side = square.width();
    // Corners are 28 % of the side and the icon 54 %: a 40-pixel square gets 11.2-pixel corners
    // and a 22-pixel icon whose rectangle starts 11 pixels left of and above the centre.
    path.addRoundedRect(square, side * 0.28, side * 0.28);
    painter->fillPath(path, colors.square);
    const int iconSide = qRound(side * 0.54);
    const QRect iconRect(qRound(square.center().x() - iconSide / 2.0), qRound(square.center().y() - iconSide / 2.0),
                         iconSide, iconSide);
    ui::icon(QString::fromLatin1(iconFor(iconKey).symbol), colors.icon).paint(painter, iconRect);
    painter->restore();
}

} // namespace pw
