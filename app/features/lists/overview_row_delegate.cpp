/*
 * Paints overview rows, sizes them and answers their tooltips through one geometry function,
 * parts. The view also calls parts to hit-test the menu button, so painting and clicking agree on
 * where things lie. The view pushes the pointer state in through setPointer, and paint reads it to
 * choose the state layer. Every row's height includes a 2 px gap below it, which parts cuts off
 * the card.
 */
#include "features/lists/overview_row_delegate.h"

#include "features/lists/list_mark.h"
#include "features/lists/overview_rows_model.h"
#include "shared/ui/icons.h"
#include "shared/ui/theme.h"
#include "shared/ui/tr.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace pw {

namespace {

// The proportions the rows had as widgets: 64 px a list's tile, 56 an item's, 2 between rows; a group's title
// padded as a label of the role "groupTitle".
constexpr int gap = 2;
constexpr int listHeight = 64;
constexpr int itemHeight = 56;
constexpr int padLeft = 12;
constexpr int padRight = 4;
constexpr int padY = 8;
constexpr int spacing = 16;
constexpr int markSide = 40;
constexpr int trashSymbol = 24;
constexpr int button = 40;
constexpr int buttonIcon = 18;
constexpr int radius = 12;
constexpr int titleTop = 16;
constexpr int titleBottom = 4;
constexpr int titleSide = 12;

// The index must come from an OverviewRowsModel; the cast is not checked.
const OverviewRow& rowAt(const QModelIndex& index)
{
    return static_cast<const OverviewRowsModel*>(index.model())->row(index.row());
}

// sizeHint measures the title row with this same font, so the row's height matches the text paint
// draws.
QFont titleFont(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

// Gives the state layers: onSurface at 0.08 under the pointer and 0.12 while pressed.
QColor withOpacity(QColor color, float opacity)
{
    color.setAlphaF(opacity);
    return color;
}

} // namespace

// Only stores the state; the view repaints the rows whose look changed.
void OverviewRowDelegate::setPointer(const QPersistentModelIndex& row, bool onMenu, bool pressed)
{
    pointed_ = row;
    onMenu_ = onMenu;
    pressed_ = pressed;
}

// Example for a list row at rect (0,0,300,66) with a menu: the card is 300×64 and the content runs
// from x 12 to 295, y 8 to 55; middle is 32. The mark is (12,12,40,40), the menu is
// (256,12,40,40), and the text is (68,8,172,48).
OverviewRowParts OverviewRowDelegate::parts(const QRect& rect, const OverviewRow& row, const QFont& font) const
{
    OverviewRowParts parts;
    if (!row.tile()) {
        parts.text = rect.adjusted(titleSide, titleTop, -titleSide, -titleBottom - gap);
        parts.title = parts.text;
        return parts;
    }
    parts.card = rect.adjusted(0, 0, 0, -gap);
    const QRect content = parts.card.adjusted(padLeft, padY, -padRight, -padY);
    const int middle = parts.card.top() + parts.card.height() / 2;
    parts.mark = QRect(content.left(), middle - markSide / 2, markSide, markSide);
    // One past the content's last pixel, because QRect::right() is inclusive.
    int right = content.right() + 1;
    if (!menuEntries(row).empty()) {
        parts.menu = QRect(right - button, middle - button / 2, button, button);
        right = parts.menu.left() - spacing;
    }
    const int left = parts.mark.right() + 1 + spacing;
    // Clamped so a very narrow row gives an empty text box, never a negative width.
    parts.text = QRect(left, content.top(), std::max(0, right - left), content.height());
    const int line = QFontMetrics(font).height();
    // Centres one or two lines in the text box. With a 20 px line and a subtitle, top is 8 + (48 −
    // 40) / 2 = 12, so the title sits at y 12 and the subtitle at y 32.
    const int top = parts.text.top() + (parts.text.height() - (row.subtitle.isEmpty() ? line : 2 * line)) / 2;
    parts.title = QRect(parts.text.left(), top, parts.text.width(), line);
    if (!row.subtitle.isEmpty())
        parts.subtitle = parts.title.translated(0, line);
    return parts;
}

QSize OverviewRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (rowAt(index).kind) {
    case OverviewRow::Kind::title:
        // Heights include the gap; a title row's height follows the demibold font's line height.
        return { 0, titleTop + QFontMetrics(titleFont(option.font)).height() + titleBottom + gap };
    case OverviewRow::Kind::list:
        return { 0, listHeight + gap };
    case OverviewRow::Kind::trashedItem:
        return { 0, itemHeight + gap };
    }
    // Reached only if kind holds a value outside the enum.
    return {};
}

void OverviewRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const OverviewRow& row = rowAt(index);
    const ui::Brightness brightness = ui::brightnessAt(option.widget);
    const ui::ThemeColors colors = ui::themeColors(brightness);
    const OverviewRowParts at = parts(option.rect, row, option.font);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A group title gets only its elided text, with no card, state layer or focus ring.
    if (!row.tile()) {
        const QFont font = titleFont(option.font);
        painter->setFont(font);
        painter->setPen(colors.primary);
        painter->drawText(at.text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(row.title, Qt::ElideRight, at.text.width()));
        painter->restore();
        return;
    }

    const bool pointed = pointed_.isValid() && pointed_ == index;
    QColor card = Qt::transparent;
    // The selected colour wins over any state layer. The pressed layer shows only when the press
    // is on the card, because a press on the menu button darkens the button's circle instead.
    if (row.selected)
        card = colors.secondaryContainer;
    else if (pointed && pressed_ && !onMenu_)
        card = withOpacity(colors.onSurface, 0.12f);
    else if (pointed)
        card = withOpacity(colors.onSurface, 0.08f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(card);
    painter->drawRoundedRect(QRectF(at.card), radius, radius);

    // Icons are rendered at the device's pixel ratio so they stay sharp; it falls back to 1 when
    // the painter has no device.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const auto icon = [&](const QRect& area, const char* name, int size) {
        const QRect target(area.center().x() - size / 2 + 1, area.center().y() - size / 2 + 1, size, size);
        painter->drawPixmap(
            target, ui::iconPixmap(QString::fromLatin1(name), colors.onSurfaceVariant, QSize(size, size), ratio));
    };
    if (row.kind == OverviewRow::Kind::list)
        paintListMark(painter, QRectF(at.mark), row.icon, row.color, brightness);
    else
        icon(at.mark, "delete", trashSymbol);

    const QFontMetrics metrics(option.font);
    painter->setFont(option.font);
    painter->setPen(colors.onSurface);
    painter->drawText(
        at.title, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(row.title, Qt::ElideRight, at.title.width()));
    if (!row.subtitle.isEmpty()) {
        painter->setPen(colors.onSurfaceVariant);
        painter->drawText(at.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(row.subtitle, Qt::ElideRight, at.subtitle.width()));
    }

    // The menu rect is null when the row has no menu entries, so no button is drawn.
    if (!at.menu.isNull()) {
        if (pointed && onMenu_) {
            painter->setBrush(withOpacity(colors.onSurface, pressed_ ? 0.12f : 0.08f));
            painter->drawEllipse(QRectF(at.menu));
        }
        icon(at.menu, "more_vert", buttonIcon);
    }

    // The keyboard's place, once the keyboard moved it, as the style rings a focused button.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        // The ring takes the on-colour of the selected card, so it stays visible on the selected
        // background.
        painter->setPen(QPen(row.selected ? colors.onSecondaryContainer : colors.onSurface, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(at.card).adjusted(3, 3, -3, -3), 8, 8);
    }
    painter->restore();
}

// Any event other than a tooltip, and any invalid index, goes to the base. Over the menu button
// the tip names the list options; over a tile it shows the full title and subtitle, but only when
// either one is wider than the text box and so elided on screen.
bool OverviewRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QAbstractItemDelegate::helpEvent(event, view, option, index);
    const OverviewRow& row = rowAt(index);
    const OverviewRowParts at = parts(option.rect, row, option.font);
    QString tip;
    const QFontMetrics metrics(option.font);
    if (at.menu.contains(event->pos())) {
        tip = ui::tr(view, "Listenoptionen", "List options");
    } else if (row.tile()
        && (metrics.horizontalAdvance(row.title) > at.text.width()
            || metrics.horizontalAdvance(row.subtitle) > at.text.width())) {
        tip = row.subtitle.isEmpty() ? row.title : row.title + QLatin1Char('\n') + row.subtitle; // cut on screen
    }
    // With nothing to say, the handler hides any tip still open from another part and still
    // reports the event as handled.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

} // namespace pw
