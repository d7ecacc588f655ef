/*
 * Presents ItemRow values to Qt views and turns checking, moving and dropping rows into signals to
 * the list; row storage and lookup are inherited from RowsModel. Headings and gone rows carry no
 * enabled flag, so a view cannot select, check or drag them, and only draggable rows in [0,
 * openCount()) move. A move reorders rows_ at once and then emits moved with the new neighbours,
 * while a check only emits toggleRequested and waits for the list to change. updateInPlace
 * refreshes rows without changing their count or order.
 */
#include "features/lists/item_rows_model.h"

#include <QMimeData>

#include <algorithm>

namespace pw {

namespace {

// Drags carry only the item's id under this type, and canDropMimeData accepts no other format.
constexpr const char* itemMime = "application/x-pemberwick-item";

} // namespace

QVariant ItemRowsModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes of other models and any child index, since the rows form a flat list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ItemRow& shown = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shown.title;
    case Qt::AccessibleTextRole:
        // A heading has no spoken text of its own, so a screen reader reads its title.
        return shown.heading() ? shown.title : shown.spoken;
    case Qt::CheckStateRole:
        return shown.heading() ? QVariant() : QVariant(shown.done ? Qt::Checked : Qt::Unchecked);
    default:
        return {};
    }
}

Qt::ItemFlags ItemRowsModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::ItemIsDropEnabled;
    const ItemRow& shown = row(index.row());
    if (shown.heading() || shown.gone)
        return Qt::ItemNeverHasChildren; // the heading's own button takes the pointer and the keyboard
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (shown.writable)
        flags |= Qt::ItemIsUserCheckable;
    if (shown.draggable)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

bool ItemRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Going through flags() refuses headings, gone rows and read-only rows.
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const bool done = value.value<Qt::CheckState>() == Qt::Checked;
    // Returns true even when the state already matches, and emits nothing then.
    if (done != row(index.row()).done)
        emit toggleRequested(row(index.row()).id, done);
    return true;
}

int ItemRowsModel::openCount() const
{
    // The heading is the row with the empty id; e.g. 4 open rows followed by the heading give 4,
    // and without a heading every row is open.
    const int heading = rowOf(std::string());
    return heading < 0 ? rowCount() : heading;
}

bool ItemRowsModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
    const QModelIndex& destinationParent, int destinationChild)
{
    const int open = openCount();
    // destinationChild counts rows as they are before the move, so open itself is allowed and
    // places the row last among the open ones. Only a single row moves, from the open part into
    // it.
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 || sourceRow >= open
        || destinationChild < 0 || destinationChild > open || !row(sourceRow).draggable)
        return false;
    // Qt refuses a destination equal to sourceRow or sourceRow + 1, as both leave the order
    // unchanged.
    if (!beginMoveRows({}, sourceRow, sourceRow, {}, destinationChild))
        return false; // onto itself
    const auto from = rows_.begin() + sourceRow;
    // Moving row 1 to destinationChild 4 rotates [1, 4) so the row lands at 3; moving row 3 to 1
    // rotates [1, 4) the other way so it lands at 1.
    if (destinationChild > sourceRow)
        std::rotate(from, from + 1, rows_.begin() + destinationChild);
    else
        std::rotate(rows_.begin() + destinationChild, from, from + 1);
    endMoveRows();
    // The final index: a destination past the source loses one for the row taken out, so 4 becomes
    // 3 in the example above.
    const int at = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
    // The neighbours are read after the move; after is empty at the top, and before is empty past
    // the last open row, so it never names the heading.
    const std::string after = at > 0 ? row(at - 1).id : std::string();
    const std::string before = at + 1 < open ? row(at + 1).id : std::string();
    emit moved(row(at).id, after, before);
    return true;
}

Qt::DropActions ItemRowsModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList ItemRowsModel::mimeTypes() const
{
    return { QString::fromLatin1(itemMime) };
}

QMimeData* ItemRowsModel::mimeData(const QModelIndexList& indexes) const
{
    // Only a single draggable row yields a payload; callers get null otherwise.
    if (indexes.size() != 1 || !(flags(indexes.front()) & Qt::ItemIsDragEnabled))
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(itemMime), QByteArray::fromStdString(row(indexes.front().row()).id));
    return data;
}

bool ItemRowsModel::canDropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) const
{
    // Drops land only in a slot among the open rows; whether the id is still present is checked in
    // dropMimeData.
    return action == Qt::MoveAction && !parent.isValid() && row >= 0 && row <= openCount()
        && data->hasFormat(QString::fromLatin1(itemMime));
}

bool ItemRowsModel::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // An id no longer among the rows gives -1 and refuses the drop.
    const int from = rowOf(data->data(QString::fromLatin1(itemMime)).toStdString());
    return from >= 0 && moveRows({}, from, 1, {}, row);
}

void ItemRowsModel::updateInPlace(const std::function<const ItemRow*(const std::string& id)>& current)
{
    // Positions and count stay as they are, so only changed rows are reported and no row is
    // inserted or removed.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const ItemRow* now = current(rows_[i].id);
        // A row whose item went keeps its last texts and only gains the gone flag, which flags()
        // turns into a disabled row.
        ItemRow next = rows_[i];
        if (now == nullptr)
            next.gone = true;
        else
            next = *now;
        // Measured always compares equal, so a row that differs only in its cached height is not
        // reported.
        if (!(next == rows_[i])) {
            rows_[i] = std::move(next);
            _changed(i);
        }
    }
}

} // namespace pw
