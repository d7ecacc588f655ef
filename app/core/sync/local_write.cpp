/*
 * Lays one change over the snapshot's record maps and builds the next snapshot plus the item
 * changes for the store. Expired records and items without a list are dropped. noPurgeBefore keeps
 * the earliest purge time still ahead, so later calls can skip the full sweep until that time
 * passes.
 */
#include "core/sync/local_write.h"

#include "core/sync/overlay.h"
#include "core/sync/record_map.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace pw {

LocalWrite applyLocally(const Snapshot& snapshot, const Json& body, const std::string& ownUserId,
                        const QDateTime& now)
{
    RecordMaps maps = RecordMaps::of(snapshot);
    const std::size_t listCount = maps.lists.size();
    const std::size_t originalLists = maps.lists.entryCount();
    // Entry counts taken before the overlay: differenceSince uses them as the point from which
    // changes and removals are reported.
    const std::size_t originalItems = maps.items.entryCount();
    applyOverlay(maps, body, ownUserId);
    const std::string action = body.value("action", std::string());
    const bool itemAction = action.rfind("item_", 0) == 0;

    // Only a change of lists can orphan items, and only a trash period that ended can expire records: otherwise
    // the records the change touched are all there is to check.
    std::int64_t noPurgeBefore = snapshot.noPurgeBefore;
    RecordMap::Difference difference = maps.items.differenceSince(originalItems);
    std::vector<std::string_view> droppedItems;
    for (const auto& [key, record] : maps.lists.differenceSince(originalLists).changed)
        noPurgeBefore = std::min(noPurgeBefore, purgeTimeOf(*record));
    for (const auto& [key, record] : difference.changed) {
        noPurgeBefore = std::min(noPurgeBefore, purgeTimeOf(*record));
        if (!maps.lists.find(textMember(*record, "list_id")))
            droppedItems.push_back(textMember(*record, "id"));
    }
    const std::int64_t nowMs = now.toMSecsSinceEpoch();
    // The full sweep runs for any non-item action, or once a trash period has ended (e.g.
    // noPurgeBefore 500 and now 700). It recomputes noPurgeBefore from scratch, keeping records
    // whose purge time is not before now.
    if (!itemAction || nowMs >= noPurgeBefore) {
        noPurgeBefore = std::numeric_limits<std::int64_t>::max();
        const auto keeps = [&](const Json& record) { // and notes when its trash period ends
            const std::int64_t purge = purgeTimeOf(record);
            if (purge < nowMs)
                return false;
            noPurgeBefore = std::min(noPurgeBefore, purge);
            return true;
        };
        // Lists go first, so the items of an expired list are then dropped as having lost their
        // list.
        std::vector<std::string_view> expiredLists;
        maps.lists.forEach([&](std::string_view key, const JsonRef& list) {
            if (!keeps(*list))
                expiredLists.push_back(key);
        });
        for (const auto key : expiredLists)
            maps.lists.erase(key);
        // The sweep finds every orphan again, so the ones noted above would otherwise be listed
        // twice.
        droppedItems.clear();
        maps.items.forEach([&](std::string_view key, const JsonRef& item) {
            if (!maps.lists.find(textMember(*item, "list_id")) || !keeps(*item))
                droppedItems.push_back(key);
        });
    }
    for (const auto key : droppedItems)
        maps.items.erase(key);
    // Taken again so that dropped items come out as removed, not changed.
    if (!droppedItems.empty())
        difference = maps.items.differenceSince(originalItems);

    auto next = std::make_shared<Snapshot>();
    next->keyOrder = {"lists", "items", "personal"};
    next->lists = maps.lists.records();
    next->items = maps.items.records();
    next->personal = maps.personal.records();
    next->noPurgeBefore = noPurgeBefore;

    // Records the overlay did not touch are the very objects of the old snapshot.
    LocalWrite write;
    write.changedItems = std::move(difference.changed);
    write.removedItemIds = std::move(difference.removed);
    // The store gets by with the item changes only when an item action left the number of lists
    // unchanged.
    write.rewrite = !(itemAction && maps.lists.size() == listCount);
    write.snapshot = std::move(next);
    return write;
}

} // namespace pw
