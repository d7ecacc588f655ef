/*
 * Orders a list's items for display and works out the position writes for a drag among its open
 * items. itemOrder drops deleted items, sorts the rest by position value while keeping ties in
 * stored order, and then splits them by their done flag. positionsAfterReorder takes the open
 * vector that itemOrder produced and reuses its existing position values, so only items whose
 * value actually changes need writing.
 */
#include "core/model/item_order.h"

#include <algorithm>

namespace pw {

bool isDone(const EntryData& item) { return item.done(); }

ItemOrder itemOrder(const ListViewData& list)
{
    std::vector<std::pair<std::int64_t, const EntryData*>> active;
    active.reserve(list.items.size());
    for (const auto& item : list.items) {
        if (!item.deleted())
            active.emplace_back(item.position(), &item);
    }
    const auto byPosition = [](const auto& a, const auto& b) { return a.first < b.first; };
    // A stable sort is needed because two items that share a position value, such as both being 0,
    // must stay in the list's stored order.
    if (!std::is_sorted(active.begin(), active.end(), byPosition)) // as they mostly are: sorting costs more
        std::stable_sort(active.begin(), active.end(), byPosition);
    ItemOrder order;
    for (const auto& [position, item] : active)
        (isDone(*item) ? order.done : order.open).push_back(item);
    return order;
}

std::vector<std::pair<const EntryData*, std::int64_t>> positionsAfterReorder(const std::vector<const EntryData*>& open,
                                                                             std::size_t from, std::size_t to)
{
    // An index out of range or a move onto itself gives no changes, so the caller writes nothing.
    if (from >= open.size() || to >= open.size() || from == to)
        return {};
    std::vector<std::int64_t> values;
    for (const EntryData* item : open)
        values.push_back(item->position());
    std::vector<const EntryData*> moved = open;
    const EntryData* item = moved[from];
    moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(from));
    moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(to), item);
    std::vector<std::pair<const EntryData*, std::int64_t>> changes;
    for (std::size_t slot = 0; slot < moved.size(); ++slot) {
        // Example: open A, B, C at 10, 20, 30, moved from 0 to 2, gives B, C, A, so B 20→10, C
        // 30→20 and A 10→30, which are three writes.
        if (moved[slot]->position() != values[slot])
            changes.emplace_back(moved[slot], values[slot]);
    }
    return changes;
}

} // namespace pw
