/*
 * A Qt list model template that holds a vector of value rows and brings it up to date from a new
 * vector by applying the id difference computed by rowDiff. setRows runs removals, then single-row
 * moves, then an optional whole reorder, then insertions, then per-row changes, and wraps each
 * step in the matching begin/end signals so attached views keep their current row and persistent
 * indices. Subclasses read and write rows_ directly and can report a repaint of one row through
 * _changed.
 */
#pragma once

#include "core/model/row_diff.h"

#include <QAbstractListModel>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pw {

// A list model of rows that are values (`Row` has a unique `std::string id` and `==`). A new set of rows is
// reported as its difference by id from the shown one (rows removed, moved, inserted, changed), so a view keeps its
// current row and repaints only the rows that show something else.
template <typename Row> class RowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Flat list: only the invisible root has rows; any valid parent reports none.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    // No bounds check: index must lie in [0, rowCount()).
    const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    const std::vector<Row>& rows() const { return rows_; }
    // The row of an id, or -1.
    int rowOf(const std::string& id) const
    {
        // Linear scan by id, so each lookup costs time in proportion to the number of rows.
        const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == id; });
        return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
    }

    void setRows(std::vector<Row> rows)
    {
        // The string_views from _ids point into rows_ and rows and are only read inside rowDiff,
        // before either vector changes; the lambda tells rowDiff whether a row kept by id also
        // kept its value.
        const RowDiff diff = rowDiff(_ids(rows_), _ids(rows),
            [&](std::size_t before, std::size_t after) { return rows_[before] == rows[after]; });
        // The steps run in this fixed order, and each one changes rows_ before the next step reads
        // its own indices.
        for (const auto& range : diff.removals) {
            const auto first = static_cast<int>(range.first);
            beginRemoveRows({}, first, first + static_cast<int>(range.count) - 1);
            rows_.erase(rows_.begin() + first, rows_.begin() + first + static_cast<int>(range.count));
            endRemoveRows();
        }
        for (const auto& move : diff.moves) {
            const auto from = static_cast<int>(move.from);
            const auto to = static_cast<int>(move.to);
            // Qt takes the destination as the row the moved row lands before, counted in the old
            // order: moving down from 2 to 5 passes 6, moving up from 5 to 2 passes 2.
            beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
            // Moving down shifts rows from+1..to up by one and puts the moved row at to; moving up
            // puts it at to and shifts to..from-1 down by one.
            if (to > from)
                std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
            else
                std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
            endMoveRows();
        }
        if (diff.reordered)
            _reorder(rows);
        for (const auto& range : diff.insertions) {
            const auto first = static_cast<int>(range.first);
            beginInsertRows({}, first, first + static_cast<int>(range.count) - 1);
            // The inserted elements are moved out of `rows` from the same positions they take in
            // rows_, so each insertion index names a position in the new order.
            rows_.insert(rows_.begin() + first, std::make_move_iterator(rows.begin() + first),
                std::make_move_iterator(rows.begin() + first + static_cast<int>(range.count)));
            endInsertRows();
        }
        for (const std::size_t changed : diff.changed) {
            // Changed rows are replaced in place at their final position, and each one gets its
            // own dataChanged instead of a remove and insert.
            rows_[changed] = std::move(rows[changed]);
            _changed(changed);
        }
    }

protected:
    void _changed(std::size_t row)
    {
        const QModelIndex at = index(static_cast<int>(row));
        emit dataChanged(at, at);
    }

    std::vector<Row> rows_;

private:
    static std::vector<std::string_view> _ids(const std::vector<Row>& rows)
    {
        std::vector<std::string_view> ids;
        ids.reserve(rows.size());
        for (const Row& row : rows)
            ids.emplace_back(row.id);
        return ids;
    }

    // The kept rows take the order they have in `next` at once, and the views' persistent indices follow them.
    void _reorder(const std::vector<Row>& next)
    {
        // VerticalSortHint tells views that only the order of rows changes, not their contents.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::unordered_map<std::string_view, std::size_t> rank;
        for (std::size_t i = 0; i < next.size(); ++i)
            rank.emplace(next[i].id, i);
        // A copy is sorted so the old positions in rows_ stay readable while the persistent
        // indices are mapped below; rank.at throws if a shown id is missing from next.
        std::vector<Row> reordered = rows_;
        std::sort(reordered.begin(), reordered.end(),
            [&](const Row& a, const Row& b) { return rank.at(a.id) < rank.at(b.id); });
        std::unordered_map<std::string_view, int> now;
        for (std::size_t i = 0; i < reordered.size(); ++i)
            now.emplace(reordered[i].id, static_cast<int>(i));
        QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        for (const QModelIndex& index : from)
            to << this->index(now.at(rows_[static_cast<std::size_t>(index.row())].id));
        rows_ = std::move(reordered);
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
};

} // namespace pw
