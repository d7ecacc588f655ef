/*
 * Paints each item row of the list view as a rounded card, computes its height and shows its
 * tooltips, for rows of ItemRowsModel. sizeHint, paint and helpEvent all lay the card out through
 * parts(), so hit areas match what is drawn. Wrapped titles are cached by width and title in
 * lines_, and per-character advances in advances_. Both caches are dropped when the font changes,
 * and fontCount_ is bumped so the height each row keeps in `measured` is computed again. Heading
 * rows get a fixed height, and paint draws nothing for them.
 */
#include "features/lists/item_row_delegate.h"

#include "features/lists/item_rows_model.h"
#include "shared/ui/icons.h"
#include "shared/ui/theme.h"
#include "shared/ui/tr.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace pw {

namespace {

// The card's proportions, as the rows of the other lists of the app.
constexpr int gap = 4; // between cards
constexpr int padX = 8;
constexpr int padY = 6;
constexpr int spacing = 12;
constexpr int control = 40; // the height of the check box's and the note button's touch areas
constexpr int checkSize = 18;
constexpr int checkColumn = 30; // the box and the room a check box keeps beside it
constexpr int noteIcon = 18;
constexpr int handleSize = 24;
constexpr int maxTitleLines = 3;
constexpr int radius = 12;

const ItemRow& rowAt(const QModelIndex& index)
{
    // The index must come from ItemRowsModel, because the static_cast is not checked.
    return static_cast<const ItemRowsModel*>(index.model())->row(index.row());
}

int viewportWidth(const QStyleOptionViewItem& option)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The viewport width is preferred so the measured height fits the width the row is painted at.
    // option.rect is the fallback when the option's widget is not an item view.
    return view != nullptr ? view->viewport()->width() : option.rect.width();
}

} // namespace

void ItemRowDelegate::_use(const QFont& font) const
{
    // The lineHeight_ check makes the first call measure even if the default-constructed font
    // equals `font`.
    if (font == font_ && lineHeight_ > 0)
        return;
    font_ = font;
    // fontCount_ acts as a generation number; rows store it with their height to tell whether that
    // height is stale.
    ++fontCount_;
    const QFontMetrics metrics(font);
    lineHeight_ = metrics.height();
    lineSpacing_ = metrics.lineSpacing();
    lines_.clear();
    // A zero advance means the character has not been measured yet; _fitsOneLine stores advances
    // plus one so that zero-width characters are cached too.
    advances_.fill(0);
}

ItemRowParts ItemRowDelegate::parts(const QRect& rect, const ItemRow& row) const
{
    ItemRowParts parts;
    parts.card = rect.adjusted(0, 0, 0, -gap);
    const QRect content = parts.card.adjusted(padX, padY, -padX, -padY);
    const int middle = content.center().y();
    // `right` starts one past the content and moves left past each optional part. With a viewport
    // of 400: the content spans 8 to 391; a handle takes 368 to 391 (right becomes 356); a note
    // takes 316 to 355 (right becomes 304); the text then starts at 8+30+12=50 and is 254 wide.
    int right = content.right() + 1;
    if (row.draggable) {
        parts.handle = QRect(right - handleSize, middle - handleSize / 2, handleSize, handleSize);
        right = parts.handle.left() - spacing;
    }
    if (row.hasNote) {
        parts.note = QRect(right - control, middle - control / 2, control, control);
        right = parts.note.left() - spacing;
    }
    parts.check = QRect(content.left(), middle - checkSize / 2, checkSize, checkSize);
    const int textLeft = content.left() + checkColumn + spacing;
    // On a very narrow row the text width is clamped to 0 rather than going negative.
    parts.text = QRect(textLeft, content.top(), std::max(0, right - textLeft), content.height());
    return parts;
}

const ui::ElidedLines& ItemRowDelegate::titleLines(const QString& title, const QFont& font, int width) const
{
    _use(font);
    // Width is part of the key, so the same title at a new width is wrapped again.
    const auto key = std::make_pair(width, title);
    auto found = lines_.find(key);
    if (found == lines_.end())
        found = lines_.insert(key, ui::elidedLines(title, font, width, maxTitleLines));
    return *found;
}

bool ItemRowDelegate::_fitsOneLine(const QString& title, int width) const
{
    // The sum of the characters' own advances is never less than the title's width, as kerning only narrows;
    // characters that combine or join are measured with the whole text.
    int sum = 0;
    for (const QChar c : title) {
        // Characters beyond the advance table, and newlines, need the full layout to decide.
        if (c.unicode() >= advances_.size() || c == QLatin1Char('\n'))
            return titleLines(title, font_, width).lines.size() == 1;
        int& advance = advances_[c.unicode()];
        if (advance == 0)
            advance = QFontMetrics(font_).horizontalAdvance(c) + 1;
        // For example, "Milk" with advances 11, 5, 5 and 8 sums to 29, so any width of at least 29
        // answers one line without a layout. Only a sum above the width needs the real
        // measurement.
        sum += advance - 1;
        if (sum > width)
            return titleLines(title, font_, width).lines.size() == 1;
    }
    return true;
}

QSize ItemRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ItemRow& row = rowAt(index);
    if (row.heading())
        return { 0, control + gap };
    _use(option.font);
    const int viewport = viewportWidth(option);
    // A row's stored height is reused only while both the viewport width and the font generation
    // still match.
    if (row.measured.viewportWidth == viewport && row.measured.font == fontCount_)
        return { 0, row.measured.height };
    // The text width does not depend on the rect's height, so `control` only fills it in.
    const int width = parts(QRect(0, 0, viewport, control), row).text.width();
    const auto lines
        = static_cast<int>(_fitsOneLine(row.title, width) ? 1 : titleLines(row.title, font_, width).lines.size());
    // With a line height of 17 and a line spacing of 19, three lines plus a subtitle give
    // 17+38+17=72, and the row is max(40, 72)+12+4=88 high. One line without a subtitle gives
    // max(40, 17)+16=56.
    int text = lineHeight_ + (lines - 1) * lineSpacing_;
    if (!row.subtitle.isEmpty())
        text += lineHeight_;
    row.measured = { viewport, fontCount_, std::max(control, text) + 2 * padY + gap };
    return { 0, row.measured.height };
}

void ItemRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ItemRow& row = rowAt(index);
    if (row.heading())
        return;
    const ui::ThemeColors colors = ui::themeColors(ui::brightnessAt(option.widget));
    const ItemRowParts at = parts(option.rect, row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Gone rows are dimmed, never drawn as current, and their check box is shown disabled.
    if (row.gone)
        painter->setOpacity(0.38);
    const bool current = (option.state & QStyle::State_HasFocus) && !row.gone;
    // Focus wins over hover, and hover counts only on writable rows.
    const QColor card = current                                    ? colors.secondaryContainer
        : (option.state & QStyle::State_MouseOver) && row.writable ? colors.surfaceContainer
                                                                   : colors.surfaceContainerLow;
    painter->setPen(Qt::NoPen);
    painter->setBrush(card);
    painter->drawRoundedRect(QRectF(at.card), radius, radius);

    QStyleOptionViewItem check(option);
    check.rect = at.check;
    check.state = (row.done ? QStyle::State_On : QStyle::State_Off)
        | (row.writable && !row.gone ? QStyle::State_Enabled : QStyle::State_None);
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, option.widget);

    QFont font = option.font;
    _use(font);
    const QStringList lines = _fitsOneLine(row.title, at.text.width())
        ? QStringList { row.title }
        : titleLines(row.title, font_, at.text.width()).lines;
    const int block
        = lineHeight_ + static_cast<int>(lines.size() - 1) * lineSpacing_ + (row.subtitle.isEmpty() ? 0 : lineHeight_);
    // The whole block of title and subtitle is centred vertically in the text area.
    int y = at.text.top() + (at.text.height() - block) / 2;
    font.setStrikeOut(row.done);
    painter->setFont(font);
    painter->setPen(row.done ? colors.onSurfaceVariant : colors.onSurface);
    for (const QString& line : lines) {
        painter->drawText(
            QRect(at.text.left(), y, at.text.width(), lineHeight_), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineSpacing_;
    }
    if (!row.subtitle.isEmpty()) {
        // After the loop, y lies one line spacing below the last line's top. This moves it to that
        // line's bottom, matching the block height computed above.
        y += lineHeight_ - lineSpacing_;
        painter->setFont(option.font);
        painter->setPen(colors.onSurfaceVariant);
        const QString subtitle = QFontMetrics(option.font).elidedText(row.subtitle, Qt::ElideRight, at.text.width());
        painter->drawText(
            QRect(at.text.left(), y, at.text.width(), lineHeight_), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    }

    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const auto icon = [&](const QRect& area, const char* name, int size) {
        const QRect target(area.center().x() - size / 2 + 1, area.center().y() - size / 2 + 1, size, size);
        painter->drawPixmap(
            target, ui::iconPixmap(QString::fromLatin1(name), colors.onSurfaceVariant, QSize(size, size), ratio));
    };
    if (row.hasNote)
        icon(at.note, "sticky_note_2", noteIcon);
    if (row.draggable)
        icon(at.handle, "drag_indicator", handleSize);
    painter->restore();
}

bool ItemRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QAbstractItemDelegate::helpEvent(event, view, option, index);
    const ItemRow& row = rowAt(index);
    const ItemRowParts at = parts(option.rect, row);
    QString tip;
    if (row.heading())
        return false;
    // A note or handle tooltip shows only when the row has that part, because its rect is
    // otherwise empty and contains no point.
    if (at.note.contains(event->pos()))
        tip = ui::tr(view, "Notiz anzeigen", "Show note");
    else if (at.handle.contains(event->pos()))
        tip = ui::tr(view, "Ziehen zum Verschieben (Alt+↑/↓)", "Drag to move (Alt+Up/Down)");
    else if (at.text.contains(event->pos()) && titleLines(row.title, option.font, at.text.width()).cut)
        tip = row.title; // cut on screen, whole here
    if (tip.isEmpty()) {
        // With no tip, any tooltip shown is hidden and the event is ignored; returning true keeps
        // the base class from showing its own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

void ItemRowDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The editor is as wide as its size hint, at most the row's width, and it leaves out the gap
    // below the card.
    editor->setGeometry(option.rect.left(), option.rect.top(),
        std::min(editor->sizeHint().width(), option.rect.width()), option.rect.height() - gap);
}

} // namespace pw
