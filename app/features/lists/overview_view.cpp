/*
 * A QListView over OverviewRowsModel that handles the pointer and keyboard itself. Qt's selection
 * is off, and the current index only marks the keyboard's place. Hover and press state are kept
 * here and passed to the delegate through _point, which repaints just the rows whose look changes.
 * A click counts on release, when it ends on the same row and the same part as the press. The menu
 * button and the context menu share one QMenu, rebuilt each time, whose actions emit
 * actionRequested with the row's id.
 */
#include "features/lists/overview_view.h"

#include "features/lists/overview_row_delegate.h"
#include "features/lists/overview_rows_model.h"
#include "shared/ui/tr.h"

#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

namespace pw {

OverviewView::OverviewView(OverviewRowsModel* model, QWidget* parent)
    : QListView(parent), model_(model), delegate_(new OverviewRowDelegate(this)), menu_(new QMenu(this))
{
    setObjectName(QStringLiteral("tiles"));
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // Without tracking, move events arrive only while a button is held, so the hover layer would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setResizeMode(QListView::Adjust);
    // The highlighted tile comes from each row's selected flag, not from the view's selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
}

void OverviewView::setBottomRoom(int pixels)
{
    // A bottom viewport margin lets the last row scroll clear of whatever floats above it.
    setViewportMargins(0, 0, 0, pixels);
}

QMenu* OverviewView::menuOf(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    const OverviewRow& row = model_->row(index.row());
    const std::vector<OverviewMenuEntry> entries = menuEntries(row);
    if (entries.empty())
        return nullptr;
    // clear() deletes the actions the menu owns, and their connections with them, so entries from
    // a previous row never remain.
    menu_->clear();
    for (const OverviewMenuEntry& entry : entries) {
        QAction* action = menu_->addAction(ui::tr(this, entry.german, entry.english));
        action->setObjectName(QString::fromLatin1(entry.name));
        connect(action, &QAction::triggered, this,
            [this, id = row.id, what = std::string(entry.action)] { emit actionRequested(id, what); });
    }
    return menu_;
}

// Skips group titles. Example with rows [title, list, list, title, list]: from row 2 stepping +1,
// row 3 is skipped and 4 is returned; from row 1 stepping −1, only row 0, a title, remains, so the
// result is −1.
int OverviewView::_nextTile(int row, int step) const
{
    for (int next = row + step; next >= 0 && next < model_->rowCount(); next += step) {
        if (model_->row(next).tile())
            return next;
    }
    return -1;
}

bool OverviewView::_landOnTile()
{
    int row = -1;
    // The loop stops at the first selected tile.
    for (int i = 0; i < model_->rowCount() && row < 0; ++i) {
        if (model_->row(i).tile() && model_->row(i).selected)
            row = i;
    }
    if (row < 0)
        row = _nextTile(-1, 1);
    if (row < 0)
        return false;
    setCurrentIndex(model_->index(row));
    scrollTo(currentIndex());
    return true;
}

void OverviewView::focusInEvent(QFocusEvent* event)
{
    const QModelIndex current = currentIndex();
    // Focus from a shortcut always re-lands on the open list's tile. Otherwise the current index
    // is kept, unless it is missing or sits on a title.
    if (event->reason() == Qt::ShortcutFocusReason || !current.isValid() || !model_->row(current.row()).tile())
        _landOnTile();
    QListView::focusInEvent(event);
}

bool OverviewView::_onMenu(const QModelIndex& index, const QPoint& at) const
{
    return index.isValid() && delegate_->parts(visualRect(index), model_->row(index.row()), font()).menu.contains(at);
}

void OverviewView::_point(const QModelIndex& index, bool onMenu, bool pressed)
{
    // A title or empty space counts as no row, so the pointer never lights up a title.
    const QModelIndex tile = index.isValid() && model_->row(index.row()).tile() ? index : QModelIndex();
    // Returns early when nothing changed, so mouse moves within one part repaint nothing.
    if (QPersistentModelIndex(tile) == pointed_ && onMenu == onMenu_ && pressed == pressed_)
        return;
    if (pointed_.isValid())
        viewport()->update(visualRect(pointed_));
    pointed_ = tile;
    // The menu and press flags are dropped when the pointer is not over a tile.
    onMenu_ = onMenu && tile.isValid();
    pressed_ = pressed && tile.isValid();
    delegate_->setPointer(pointed_, onMenu_, pressed_);
    if (tile.isValid())
        viewport()->update(visualRect(tile));
}

void OverviewView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Only the left button starts a press; the part it started on, card or menu button, is
    // remembered for the release.
    pressedRow_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    pressedOnMenu_ = _onMenu(index, at);
    _point(index, pressedOnMenu_, pressedRow_.isValid());
    QListView::mousePressEvent(event);
}

void OverviewView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // The press layer shows only while the pointer stays on the pressed row and part; leaving and
    // coming back shows it again.
    const bool stillPressed = pressedRow_.isValid() && index == pressedRow_ && _onMenu(index, at) == pressedOnMenu_;
    _point(index, _onMenu(index, at), stillPressed);
    QListView::mouseMoveEvent(event);
}

void OverviewView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // For example, a press on the card released over the menu button is no click, and neither is a
    // release on another row.
    const bool pressedHere = event->button() == Qt::LeftButton && index.isValid() && index == pressedRow_
        && _onMenu(index, at) == pressedOnMenu_;
    pressedRow_ = QPersistentModelIndex();
    _point(index, _onMenu(index, at), false);
    // Title rows react to nothing.
    if (!pressedHere || !model_->row(index.row()).tile())
        return;
    if (pressedOnMenu_) {
        const QRect button = delegate_->parts(visualRect(index), model_->row(index.row()), font()).menu;
        // The menu opens at the button's bottom-left corner.
        _popUp(index, viewport()->mapToGlobal(button.bottomLeft()));
        return;
    }
    // A click on a trashed item's card does nothing; its actions live in the menu.
    if (model_->row(index.row()).kind == OverviewRow::Kind::list)
        emit openRequested(model_->row(index.row()).id);
}

void OverviewView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is another press, never an edit.
    mousePressEvent(event);
}

bool OverviewView::viewportEvent(QEvent* event)
{
    // Clears the hover state so no row stays lit after the pointer leaves the viewport.
    if (event->type() == QEvent::Leave)
        _point({}, false, false);
    return QListView::viewportEvent(event);
}

void OverviewView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const OverviewRow* row = current.isValid() ? &model_->row(current.row()) : nullptr;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Other modifiers fall through to QListView's own handling.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            // Without a current row, Down lands on the first tile, while Up finds none and does
            // nothing.
            const int next = _nextTile(current.isValid() ? current.row() : -1, event->key() == Qt::Key_Up ? -1 : 1);
            if (next >= 0) {
                setCurrentIndex(model_->index(next));
                scrollTo(currentIndex());
            }
            // Returns even when no tile lies that way, so the base never moves the current index
            // onto a title.
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Only a list's tile opens; other rows fall through to the base.
        if (row && row->kind == OverviewRow::Kind::list) {
            emit openRequested(row->id);
            return;
        }
        break;
    case Qt::Key_Delete:
        if (row && row->kind == OverviewRow::Kind::list) {
            emit removeRequested(row->id);
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void OverviewView::contextMenuEvent(QContextMenuEvent* event)
{
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    // The keyboard menu belongs to the current row and opens at its centre; a mouse menu opens at
    // the row clicked, which first becomes current.
    const QModelIndex index = keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    if (!keyboard)
        setCurrentIndex(index);
    _popUp(index, keyboard ? viewport()->mapToGlobal(visualRect(index).center()) : event->globalPos());
}

void OverviewView::_popUp(const QModelIndex& index, const QPoint& global)
{
    // Rows without entries, titles among them, get no menu.
    if (QMenu* menu = menuOf(index))
        menu->popup(global);
}

} // namespace pw
