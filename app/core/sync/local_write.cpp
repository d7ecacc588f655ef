#include "core/sync/local_write.h"

#include "core/sync/overlay.h"
#include "core/sync/record_map.h"

#include <nlohmann/json.hpp>


namespace pw {

LocalWrite applyLocally(const Snapshot& snapshot, const Json& body, const std::string& ownUserId,
                        const QDateTime& now)
{
    RecordMaps maps = RecordMaps::of(snapshot);
    const std::size_t listCount = maps.lists.size();
    const std::size_t originalItems = maps.items.entryCount();
    applyOverlay(maps, body, ownUserId);

    std::vector<std::string_view> expiredLists;
    maps.lists.forEach([&](std::string_view key, const JsonRef& list) {
        if (isExpired(*list, now))
            expiredLists.push_back(key);
    });
    for (const auto key : expiredLists)
        maps.lists.erase(key);
    std::vector<std::string_view> droppedItems;
    maps.items.forEach([&](std::string_view key, const JsonRef& item) {
        if (isExpired(*item, now) || !maps.lists.find(textMember(*item, "list_id")))
            droppedItems.push_back(key);
    });
    for (const auto key : droppedItems)
        maps.items.erase(key);

    auto next = std::make_shared<Snapshot>();
    next->keyOrder = {"lists", "items", "personal"};
    next->lists = maps.lists.records();
    next->items = maps.items.records();
    next->personal = maps.personal.records();

    // Records the overlay did not touch are the very objects of the old snapshot.
    RecordMap::Difference difference = maps.items.differenceSince(originalItems);
    LocalWrite write;
    write.changedItems = std::move(difference.changed);
    write.removedItemIds = std::move(difference.removed);
    const std::string action = body.value("action", std::string());
    write.rewrite = !(action.rfind("item_", 0) == 0 && maps.lists.size() == listCount);
    write.snapshot = std::move(next);
    return write;
}

} // namespace pw
