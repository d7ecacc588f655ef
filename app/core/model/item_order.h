#pragma once

#include "core/model/models.h"

#include <string>
#include <utility>
#include <vector>

namespace pw {

// The active items of a list by position (stable), split into open and done ones.
struct ItemOrder {
    std::vector<const EntryData*> open;
    std::vector<const EntryData*> done;
};
ItemOrder itemOrder(const ListViewData& list);
bool isDone(const EntryData& item);

// Moving the open item at `from` to `to` (counted after it was taken out): each open item takes the position
// value its new slot had before, so the set of values stays; (item, position) for each item whose position
// changes. Empty when nothing moves.
std::vector<std::pair<const EntryData*, std::int64_t>> positionsAfterReorder(const std::vector<const EntryData*>& open,
                                                                             std::size_t from, std::size_t to);

} // namespace pw
