/*
 * A Fusion-based proxy style that paints these from the ThemeColors it holds: check boxes,
 * item-view checks, radio buttons, up and down arrows, focus rings and combo boxes. A combo box is
 * drawn as an outlined field. drawComplexControl then asks subControlRect for the arrow zone and
 * hands that rectangle to drawPrimitive, so the combo chevron goes through the same path as any
 * other arrow. sizeFromContents reserves the same text inset and arrow width, so the size, the
 * layout and the painting agree. The style filters events on its root widget and deletes itself
 * when the root's Destroy event arrives. setColors only swaps the stored colours and does not
 * repaint anything.
 */
#include "shared/ui/theme_style.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace pw::ui {

namespace {

// Lower bound on a combo box's height: text content 20 px high still gives a 48 px field.
constexpr int fieldHeight = 48;
// Gap before the combo text; the arrow zone at the right end is this wide, and subControlRect and
// sizeFromContents both use it.
constexpr int comboTextInset = 16;
constexpr int comboArrowWidth = 40;

// Replaces the alpha rather than scaling it, so the result does not depend on the input's own
// alpha. This file uses 0.38 for disabled marks and 0.12 for a disabled outline.
QColor faded(QColor color, float opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// Unchecked draws only a 2 px outline. Checked and partial fill the full rect and then stroke a
// tick or a dash. The mark uses onPrimary, or surface when disabled. Mark points are fractions of
// the box width: with an 18 px indicator the box is 16 px, and the dash runs from 4 to 12 px
// across at 8 px down.
void drawCheckBox(QPainter* painter, const QStyleOption* option, const ThemeColors& colors)
{
    const bool enabled = option->state & QStyle::State_Enabled;
    // Partial counts as on so that it gets the filled background; the dash is chosen further down.
    const bool on = option->state & (QStyle::State_On | QStyle::State_NoChange);
    // A 1 px inset keeps half of the 2 px pen inside the option rect, so the outline is not
    // clipped.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    if (!on) {
        painter->setPen(QPen(enabled ? colors.onSurfaceVariant : faded(colors.onSurface, 0.38f), 2));
        painter->drawRoundedRect(box, 2, 2);
        return;
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(enabled ? colors.primary : faded(colors.onSurface, 0.38f));
    painter->drawRoundedRect(QRectF(option->rect), 2, 2);
    painter->setPen(QPen(enabled ? colors.onPrimary : colors.surface, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    const QPointF o = box.topLeft();
    const qreal s = box.width();
    if (option->state & QStyle::State_NoChange) {
        painter->drawLine(o + QPointF(s * 0.25, s * 0.5), o + QPointF(s * 0.75, s * 0.5));
        return;
    }
    // The tick for a 16 px box passes through about (3.2, 8.3), (6.7, 11.7) and (12.8, 4.8) from
    // the box's top-left.
    QPainterPath tick(o + QPointF(s * 0.2, s * 0.52));
    tick.lineTo(o + QPointF(s * 0.42, s * 0.73));
    tick.lineTo(o + QPointF(s * 0.8, s * 0.3));
    painter->drawPath(tick);
}

// With the 20 px exclusive indicator, the ring is inset to 16 px across and the checked dot has
// radius 4. Colour priority is disabled first, then checked in primary, otherwise
// onSurfaceVariant.
void drawRadioButton(QPainter* painter, const QStyleOption* option, const ThemeColors& colors)
{
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool on = option->state & QStyle::State_On;
    const QColor color = !enabled ? faded(colors.onSurface, 0.38f) : on ? colors.primary : colors.onSurfaceVariant;
    const QRectF ring = QRectF(option->rect).adjusted(2, 2, -2, -2);
    painter->setPen(QPen(color, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(ring);
    if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(ring.center(), ring.width() / 4, ring.height() / 4);
    }
}

// A 10 px wide, 5 px tall V centred in the rect. For down the ends sit 2.5 px above centre and the
// tip 2.5 px below; up flips the sign.
void drawChevron(QPainter* painter, const QStyleOption* option, const ThemeColors& colors, bool down)
{
    const bool enabled = option->state & QStyle::State_Enabled;
    painter->setPen(QPen(enabled ? colors.onSurfaceVariant : faded(colors.onSurface, 0.38f), 2, Qt::SolidLine,
                         Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    const QPointF c = QRectF(option->rect).center();
    const qreal h = down ? 2.5 : -2.5;
    QPainterPath chevron(c + QPointF(-5, -h));
    chevron.lineTo(c + QPointF(0, h));
    chevron.lineTo(c + QPointF(5, -h));
    painter->drawPath(chevron);
}

// Only once the keyboard moved the focus, as the pointer needs no reminder; around the whole control (a style sheet
// asks for its padded content only) in its text colour, so it shows on filled buttons too.
void drawFocusRing(QPainter* painter, const QStyleOption* option, const QWidget* widget)
{
    if (!(option->state & QStyle::State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 2));
    painter->setBrush(Qt::NoBrush);
    // The widget's own rect starts at 0,0 in its coordinates; without a widget, the option rect is
    // the only area known.
    const QRect around = widget != nullptr ? widget->rect() : option->rect;
    painter->drawRoundedRect(QRectF(around).adjusted(3, 3, -3, -3), 8, 8);
    painter->restore();
}

} // namespace

// The Fusion instance is handed to QProxyStyle as its base; the colours are copied, so later
// changes need setColors.
ThemeStyle::ThemeStyle(const ThemeColors& colors, QWidget* root)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), colors_(colors), root_(root)
{
    // Lets eventFilter see the root's Destroy event and end the style's lifetime with it.
    root->installEventFilter(this);
}

bool ThemeStyle::eventFilter(QObject* watched, QEvent* event)
{
    // The root announces its end after its children are gone; as its child, the style would go before them.
    if (watched == root_ && event->type() == QEvent::Destroy) {
        delete this;
        return false;
    }
    return QProxyStyle::eventFilter(watched, event);
}

void ThemeStyle::setColors(const ThemeColors& colors)
{
    colors_ = colors;
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    // The listed indicators fall through to the themed painting below. Focus frames always go to
    // drawFocusRing and never reach Fusion. Everything else is Fusion's.
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
    case PE_IndicatorRadioButton:
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
        break;
    case PE_FrameFocusRect:
        drawFocusRing(painter, option, widget);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // save/restore keeps antialiasing, pen and brush from leaking into whatever the caller paints
    // next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (element == PE_IndicatorRadioButton)
        drawRadioButton(painter, option, colors_);
    else if (element == PE_IndicatorArrowDown || element == PE_IndicatorArrowUp)
        drawChevron(painter, option, colors_, element == PE_IndicatorArrowDown);
    else
        drawCheckBox(painter, option, colors_);
    painter->restore();
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    if (control != CC_ComboBox) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // An outlined field like the text fields, with a chevron at its end.
    const bool enabled = option->state & State_Enabled;
    const bool focused = option->state & State_HasFocus;
    const bool hovered = option->state & State_MouseOver;
    // A 2 px outline when focused; the inset of half the width keeps the stroke inside the rect,
    // e.g. 1 px for 2.
    const qreal line = focused ? 2 : 1;
    // Focus beats hover, hover beats the resting outline, and disabled overrides all three.
    QColor outline = focused ? colors_.primary : hovered ? colors_.onSurface : colors_.outline;
    if (!enabled)
        outline = faded(colors_.onSurface, 0.12f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(outline, line));
    painter->setBrush(colors_.surfaceContainerLowest);
    const qreal inset = line / 2;
    painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 12, 12);
    painter->restore();
    // The copied state travels with the arrow, so the chevron greys out together with a disabled
    // field.
    QStyleOption arrow(*option);
    arrow.rect = subControlRect(control, option, SC_ComboBoxArrow, widget);
    drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
}

QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                 const QWidget* widget) const
{
    if (control != CC_ComboBox)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect r = option->rect;
    switch (part) {
    case SC_ComboBoxArrow:
        // right() is x + width − 1, hence the +1: a 200 px combo at x 0 has right() 199, giving an
        // arrow zone at x 160, 40 wide, ending exactly at the edge.
        return {r.right() - comboArrowWidth + 1, r.top(), comboArrowWidth, r.height()};
    case SC_ComboBoxEditField:
        // The edit field starts 16 px in, stops where the arrow zone begins and loses 2 px top and
        // bottom.
        return r.adjusted(comboTextInset, 2, -comboArrowWidth, -2);
    default:
        // Any other part gets the whole field.
        return r;
    }
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                   const QWidget* widget) const
{
    if (type != CT_ComboBox)
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    // Content 100×20 gives 156×48; content 100×50 gives 156×54, since 4 px of padding then exceed
    // the 48 px minimum.
    return {contents.width() + comboTextInset + comboArrowWidth, std::max(contents.height() + 4, fieldHeight)};
}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    // Material dialogs put the dismissing action first and the confirming one at the end, on every system.
    if (hint == SH_DialogButtonLayout)
        return QDialogButtonBox::GnomeLayout;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // Square indicators: 18 px check boxes, 20 px radio buttons, and 18 px icons on push
        // buttons.
        return 18;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return 20;
    case PM_ButtonIconSize:
        return 18;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

} // namespace pw::ui
