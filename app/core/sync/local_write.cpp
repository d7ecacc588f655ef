#include "core/sync/local_write.h"

#include "core/sync/overlay.h"
#include "core/sync/record_map.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

namespace pw {

namespace {

std::string textOf(const Json& record, const char* key)
{
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

LocalWrite applyLocally(const Snapshot& snapshot, const Json& body, const std::string& ownUserId,
                        const QDateTime& now)
{
    RecordMaps maps = RecordMaps::of(snapshot);
    const std::size_t listCount = maps.lists.size();
    applyOverlay(maps, body, ownUserId);

    std::vector<std::string> expiredLists;
    maps.lists.forEach([&](const std::string& key, const JsonRef& list) {
        if (isExpired(*list, now))
            expiredLists.push_back(key);
    });
    for (const auto& key : expiredLists)
        maps.lists.erase(key);
    std::vector<std::string> droppedItems;
    maps.items.forEach([&](const std::string& key, const JsonRef& item) {
        if (isExpired(*item, now) || !maps.lists.find(textOf(*item, "list_id")))
            droppedItems.push_back(key);
    });
    for (const auto& key : droppedItems)
        maps.items.erase(key);

    auto next = std::make_shared<Snapshot>();
    next->keyOrder = {"lists", "items", "personal"};
    next->lists = maps.lists.records();
    next->items = maps.items.records();
    next->personal = maps.personal.records();

    LocalWrite write;
    // Records the overlay did not touch are the very objects of the old snapshot.
    std::unordered_set<const Json*> kept;
    kept.reserve(snapshot.items.size());
    for (const auto& item : snapshot.items)
        kept.insert(item.get());
    maps.items.forEach([&](const std::string& key, const JsonRef& item) {
        if (!kept.contains(item.get()))
            write.changedItems.emplace_back(key, item);
    });
    std::unordered_set<std::string> removed;
    for (const auto& item : snapshot.items) {
        std::string id = textOf(*item, "id");
        if (!maps.items.find(id) && removed.insert(id).second)
            write.removedItemIds.push_back(std::move(id));
    }
    const std::string action = body.value("action", std::string());
    write.rewrite = !(action.rfind("item_", 0) == 0 && maps.lists.size() == listCount);
    write.snapshot = std::move(next);
    return write;
}

} // namespace pw
