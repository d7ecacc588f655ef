#pragma once

#include "features/lists/rows_model.h"

#include <functional>
#include <string>
#include <vector>

namespace pw {

// One row of the list detail as it is shown: values only, never a pointer into the list's data.
struct ItemRow {
    std::string id; // the item's; empty for the heading of the completed group
    QString title; // "2 × Milk", or the heading's "Completed (3)"
    QString subtitle; // the priority, when not normal
    QString spoken; // what a screen reader reads: "Milk, 2, not done"
    bool done = false;
    bool hasNote = false;
    bool writable = false; // check box, editing, moving to the trash
    bool draggable = false; // an open item of a writable list
    bool gone = false; // its item went while the rows were held in place
    // The row's height as the delegate last measured it, for the view width and font it names: a long list is laid
    // out again after every added or removed row, and the rows that stay keep what was measured.
    struct Measured {
        int viewportWidth = -1;
        int font = 0; // the delegate's count of fonts it measured in
        int height = 0;
        bool operator==(const Measured&) const { return true; } // not what the row shows
    };
    mutable Measured measured;

    bool heading() const { return id.empty(); }
    bool operator==(const ItemRow&) const = default;
};

// The rows of the list detail: its open items, then the completed group's heading and its done items when the
// group is open, reported by their difference (RowsModel). Checking and moving rows go through the model as
// requests to the list (`toggleRequested`, `moved`).
class ItemRowsModel : public RowsModel<ItemRow> {
    Q_OBJECT
public:
    using RowsModel::RowsModel;

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A check state asks the list to check or uncheck the item; the row shows it once the list changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Moves one open item among the open ones at once and reports the move.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
        int destinationChild) override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

    // The open items come first, before the completed group's heading: rows [0, openCount()).
    int openCount() const;

    // The rows stay where they are and show their items as `current` has them now; those it has no more show as
    // gone, and new items wait.
    void updateInPlace(const std::function<const ItemRow*(const std::string& id)>& current);

signals:
    void toggleRequested(const std::string& id, bool done);
    // The open item `id` was moved: it follows `after` (empty at the top) and precedes `before` (empty at the end).
    void moved(const std::string& id, const std::string& after, const std::string& before);
};

} // namespace pw
