/*
 * Wires mouse, keyboard, context menu and drag and drop on the item list to the model and to the
 * edit, note and trash signals. A press records the row and the part of its card under the
 * pointer. A release acts only when it ends on that same row and part, while moving far enough
 * from a press on the handle starts a drag instead. A drag carries the model's payload and shows a
 * line at the slot _dropSlot finds, which dropMimeData turns into a move, and _endDrop clears that
 * state whichever way the drag ends. The view also lays rows out again when their height changed,
 * and it moves the current row away from rows about to be removed.
 */
#include "features/lists/item_rows_view.h"

#include "features/lists/item_row_delegate.h"
#include "features/lists/item_rows_model.h"
#include "shared/ui/theme.h"
#include "shared/ui/tr.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

namespace pw {

namespace {

// Thickness in pixels of the drop line, which is also how far the line is lifted above a row's
// bottom.
constexpr int lineHeight = 2;

} // namespace

ItemRowsView::ItemRowsView(ItemRowsModel* model, QWidget* parent)
    : QListView(parent), model_(model), delegate_(new ItemRowDelegate(this))
{
    setObjectName(QStringLiteral("itemRows"));
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setMouseTracking(true); // the pointer's shape follows the part of the row under it
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Adjust lays the rows out again on resizes, which wrapped titles need because their height
    // depends on the width.
    setResizeMode(QListView::Adjust);
    // Nothing is selected; the current index alone marks the keyboard's row.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // InternalMove lets the view take drops from itself, while automatic drag starts stay off and
    // _drag starts drags from the handle.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(false); // only the handle starts a drag
    // paintEvent draws this view's own drop line instead.
    setDropIndicatorShown(false);
}

void ItemRowsView::setBottomRoom(int pixels)
{
    // The bottom margin shrinks the viewport, so the last row can scroll clear of that room.
    setViewportMargins(0, 0, 0, pixels);
}

ItemRowsView::Part ItemRowsView::_partAt(const QModelIndex& index, const QPoint& at) const
{
    // Headings and gone rows are not enabled, so no part of them reacts.
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return Part::none;
    const ItemRow& row = model_->row(index.row());
    const QRect rect = visualRect(index);
    const ItemRowParts parts = delegate_->parts(rect, row);
    if (!parts.card.contains(at))
        return Part::none;
    // The check box and the handle answer across the card's height, as their columns hold nothing else.
    if (at.x() < parts.text.left())
        return Part::check;
    // The handle's target reaches 6 pixels left of its rect, widening what the pointer has to hit.
    if (row.draggable && at.x() >= parts.handle.left() - 6)
        return Part::handle;
    if (row.hasNote && parts.note.contains(at))
        return Part::note;
    // Anything else on the card, the title included, counts as the card itself.
    return Part::card;
}

bool ItemRowsView::_enabled(int row) const
{
    // Used to skip the heading and gone rows when choosing a new current row.
    return model_->flags(model_->index(row)) & Qt::ItemIsEnabled;
}

void ItemRowsView::_toggle(const QModelIndex& index)
{
    // Asks for the opposite of the model's state; setData only emits a request, so the box changes
    // once the list does.
    if (index.flags() & Qt::ItemIsUserCheckable)
        model_->setData(index, model_->row(index.row()).done ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void ItemRowsView::_move(int step)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model_->row(current.row()).draggable)
        return;
    const int from = current.row();
    // The destination counts rows before removal, so one step down needs from + 2. At the top or
    // below the last open row moveRows refuses and nothing scrolls; otherwise the current index
    // follows the moved row through the move.
    if (model_->moveRows({}, from, 1, {}, step < 0 ? from - 1 : from + 2))
        scrollTo(currentIndex());
}

void ItemRowsView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    pressed_ = index;
    pressedAt_ = event->position().toPoint();
    // Only the left button arms a part; the release and drag checks compare against it.
    pressedPart_ = event->button() == Qt::LeftButton ? _partAt(index, pressedAt_) : Part::none;
    QListView::mousePressEvent(event);
}

void ItemRowsView::mouseMoveEvent(QMouseEvent* event)
{
    // The cursor follows the part under the pointer only while no button is down.
    if (event->buttons() == Qt::NoButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        const Part part = _partAt(index, event->position().toPoint());
        const bool writable = index.isValid() && model_->row(index.row()).writable;
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (part == Part::handle)
            shape = Qt::OpenHandCursor;
        else if (part == Part::note || (part != Part::none && writable))
            shape = Qt::PointingHandCursor;
        viewport()->setCursor(shape);
    }
    // A press on the handle starts a drag once the pointer has moved the platform's drag distance.
    // Clearing pressedPart_ first prevents a second drag and keeps the later release from acting.
    if (pressedPart_ == Part::handle && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressedPart_ = Part::none;
        _drag(pressed_);
        return;
    }
    QListView::mouseMoveEvent(event);
}

void ItemRowsView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Cleared before any check, so no later release can act on this press.
    const Part part = pressedPart_;
    pressedPart_ = Part::none;
    // A press that slid to another row or another part of the card does nothing on release.
    if (event->button() != Qt::LeftButton || index != pressed_ || _partAt(index, event->position().toPoint()) != part)
        return;
    const ItemRow& row = model_->row(index.row());
    switch (part) {
    case Part::check:
        _toggle(index);
        break;
    case Part::note:
        emit noteRequested(row.id);
        break;
    case Part::card:
        if (row.writable)
            emit editRequested(row.id);
        break;
    case Part::handle: // the handle does not open the editor
    case Part::none:
        break;
    }
}

void ItemRowsView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const bool alt = event->modifiers() & Qt::AltModifier;
    // Alt+Up/Down is handled before the writable check, as _move refuses rows that are not
    // draggable.
    if (alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        _move(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    // Enter, Space and Delete act only on an enabled writable row; otherwise they reach the list
    // view's own handling.
    if (current.isValid() && (current.flags() & Qt::ItemIsEnabled) && model_->row(current.row()).writable) {
        const std::string id = model_->row(current.row()).id;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit editRequested(id);
            return;
        case Qt::Key_Space:
            _toggle(current);
            return;
        case Qt::Key_Delete:
            emit trashRequested(id);
            return;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

void ItemRowsView::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu opened from the keyboard is for the current row, one opened by the mouse for the row
    // under the pointer.
    const QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return;
    const ItemRow row = model_->row(index.row()); // a copy: the rows may change while the menu is open
    QMenu menu(this);
    QAction* edit = row.writable ? menu.addAction(ui::tr(this, "Bearbeiten", "Edit")) : nullptr;
    QAction* note = row.hasNote ? menu.addAction(ui::tr(this, "Notiz anzeigen", "Show note")) : nullptr;
    QAction* trash = row.writable ? menu.addAction(ui::tr(this, "In den Papierkorb", "Move to trash")) : nullptr;
    // A read-only row without a note gets no menu at all.
    if (menu.isEmpty())
        return;
    // From the keyboard the menu opens over the row's centre, mapped to screen coordinates.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
        ? viewport()->mapToGlobal(visualRect(index).center())
        : event->globalPos();
    QAction* chosen = menu.exec(at);
    if (chosen == nullptr)
        return;
    if (chosen == edit)
        emit editRequested(row.id);
    else if (chosen == note)
        emit noteRequested(row.id);
    else if (chosen == trash)
        emit trashRequested(row.id);
}

void ItemRowsView::_drag(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // mimeData returns null for rows that cannot be dragged, which ends the drag here.
    QMimeData* payload = model_->mimeData({ index });
    if (payload == nullptr)
        return;
    // The card as it is shown, without the gap below it.
    const QRect rect(QPoint(), visualRect(index).size());
    // Parts are found in the pixmap's own coordinates, with the row's top-left corner at the
    // origin.
    const ItemRowParts parts = delegate_->parts(rect, model_->row(index.row()));
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels so the picture stays sharp on scaled screens; with the ratio set,
    // painting still uses logical pixels.
    QPixmap picture(parts.card.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = rect;
        delegate_->paint(&painter, option, index);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(payload);
    drag->setPixmap(picture);
    // The handle, where the drag began, stays under the pointer.
    drag->setHotSpot(parts.handle.center());
    // exec returns when the drag is dropped or cancelled, and _endDrop then clears the line and
    // the view's drag state either way.
    drag->exec(Qt::MoveAction);
    _endDrop();
}

std::pair<int, int> ItemRowsView::_dropSlot(int y) const
{
    // The slot is the number of open rows whose middle lies above the pointer.
    const int open = model_->openCount();
    // E.g. open rows with middles at 20, 60 and 100 and y = 70 give slot 2, between the second and
    // third rows.
    int slot = 0;
    while (slot < open && visualRect(model_->index(slot)).center().y() < y)
        ++slot;
    // With no open rows the slot is 0 and the line sits at the top.
    if (open == 0)
        return { 0, 0 };
    // For slot 0 the line sits at the first row's top, otherwise just above the bottom of the row
    // before the slot, and never above the viewport's top.
    const int line
        = slot == 0 ? visualRect(model_->index(0)).top() : visualRect(model_->index(slot - 1)).bottom() - lineHeight;
    return { slot, std::max(0, line) };
}

void ItemRowsView::dragMoveEvent(QDragMoveEvent* event)
{
    QListView::dragMoveEvent(event); // scrolls near the edges
    // Only drags from this view carrying the item type are taken; row 0 is always in range, so the
    // model checks just the action and the format here.
    if (event->source() != this || !model_->canDropMimeData(event->mimeData(), Qt::MoveAction, 0, 0, {})) {
        event->ignore();
        return;
    }
    dropLine_ = _dropSlot(event->position().toPoint().y()).second;
    viewport()->update();
    event->acceptProposedAction();
}

void ItemRowsView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QListView::dragLeaveEvent(event);
    _endDrop();
}

void ItemRowsView::dropEvent(QDropEvent* event)
{
    // The slot counts rows as they are before the move, which is what moveRows expects as its
    // destination.
    const int slot = _dropSlot(event->position().toPoint().y()).first;
    _endDrop();
    // dropMimeData refuses an id that is no longer present or a row that cannot be dragged, and
    // the drop is then ignored.
    if (event->source() != this || !model_->dropMimeData(event->mimeData(), Qt::MoveAction, slot, 0, {})) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ItemRowsView::_endDrop()
{
    // Stops the auto scroll and resets the drag state the list view set up during the drag.
    stopAutoScroll();
    setState(NoState);
    // Repaints only when a line was shown.
    if (dropLine_ >= 0) {
        dropLine_ = -1;
        viewport()->update();
    }
}

void ItemRowsView::paintEvent(QPaintEvent* event)
{
    // The line is drawn over the rows after the list view has painted them.
    QListView::paintEvent(event);
    if (dropLine_ < 0)
        return;
    QPainter painter(viewport());
    painter.fillRect(
        QRect(0, dropLine_, viewport()->width(), lineHeight), ui::themeColors(ui::brightnessAt(this)).primary);
}

void ItemRowsView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A list view lays its rows out again on changes of their number, not of their content: a title that now
    // wraps differently needs it too.
    QStyleOptionViewItem option;
    // Compares each changed row's laid-out height with what the delegate now asks for; the first
    // mismatch schedules a single layout for all rows.
    initViewItemOption(&option);
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex index = model_->index(row);
        if (visualRect(index).height() != delegate_->sizeHint(option, index).height()) {
            scheduleDelayedItemsLayout();
            return;
        }
    }
}

void ItemRowsView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The keyboard goes to the row that takes the removed one's place, where a list view would take the one above.
    const QModelIndex current = currentIndex();
    // Acts only when the current row is among those being removed.
    if (current.isValid() && current.row() >= start && current.row() <= end) {
        // Takes the first enabled row below the removed range, or failing that the nearest one
        // above; e.g. removing row 3 of 6 while row 4 is the heading moves the keyboard to row 5.
        int next = end + 1;
        while (next < model_->rowCount() && !_enabled(next))
            ++next;
        if (next == model_->rowCount()) {
            next = start - 1;
            while (next >= 0 && !_enabled(next))
                --next;
        }
        if (next >= 0)
            selectionModel()->setCurrentIndex(model_->index(next), QItemSelectionModel::NoUpdate);
    }
    // The base call comes after, so it finds the current row outside the removed range and keeps
    // it.
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

} // namespace pw
