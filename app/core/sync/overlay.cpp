/*
 * Predicts what the backend will make of one queued change, editing the record maps in place.
 * applyOverlay reads the body's action, data and time. It then stores a personal record, creates a
 * list with its items, creates an item, purges a record, or copies an existing record with a new
 * version, time and trash fields. A change on an absent record, or on an item of an absent list,
 * changes nothing.
 */
#include "core/sync/overlay.h"

#include "core/common/json_integer.h"
#include "core/common/utc_time.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace pw {

namespace {

// Strings come back unquoted and other values as JSON text, so a missing id becomes "null".
std::string text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The start plus trashSeconds, as UTC text; a non-string or unreadable start gives an empty
// string.
std::string trashEnd(const Json& time)
{
    const auto start = time.is_string() ? parseUtcText(time.get_ref<const std::string&>()) : std::nullopt;
    return start ? utcText(start->addSecs(trashSeconds)) : std::string();
}

} // namespace

bool isExpired(const Json& record, const QDateTime& now)
{
    const auto purgeAt = lenientTime(record, "purge_at");
    return purgeAt && *purgeAt < now;
}

void applyOverlay(RecordMaps& maps, const Json& body, const std::string& ownUserId)
{
    const std::string action = body.value("action", std::string());
    static const Json emptyData = Json::object();
    const auto dataIt = body.find("data");
    // Missing or non-object data reads as empty, so every lookup below takes its default.
    const Json& data = dataIt != body.end() && dataIt->is_object() ? *dataIt : emptyData;
    const Json time = body.value("time", Json());
    // A stored base that is no version (1e300, the largest integer) counts as none: it must not make "base + 1"
    // undefined.
    const std::int64_t base = integerIn(data.value("base", Json(0)), 0, INT64_MAX - 1).value_or(0);
    const std::string id = text(data.value("id", Json()));
    const std::string listId = text(data.value("list_id", Json()));

    if (action == "personal") {
        // Kept as sent and keyed by kind and id; base 4 gives version 5.
        Json record = data;
        record["version"] = base + 1;
        maps.personal.set(personalKey(data.value("kind", Json()), data.value("id", Json())),
                          std::make_shared<const Json>(std::move(record)));
        return;
    }
    if (action == "create") {
        Json list = data;
        // Items do not stay inside the list record: each becomes its own record with this list's
        // id and version 1. Items that are not an array are ignored.
        list.erase("items");
        list["id"] = listId;
        list["role"] = "owner";
        list["owner_id"] = ownUserId;
        list["key_box"] = data.value("owner_key", Json());
        list["version"] = 1;
        list["key_version"] = 1;
        list["created_at"] = time;
        list["updated_at"] = time;
        maps.lists.setById(std::make_shared<const Json>(std::move(list)));
        const auto items = data.find("items");
        if (items != data.end() && items->is_array()) {
            for (const auto& element : *items) {
                Json item = element;
                item["list_id"] = listId;
                item["version"] = 1;
                item["key_version"] = 1;
                item["created_at"] = time;
                item["updated_at"] = time;
                maps.items.setById(std::make_shared<const Json>(std::move(item)));
            }
        }
        return;
    }

    const bool listAction = startsWith(action, "list_");
    // Item actions on a list absent from the maps do nothing, item_create included.
    if (!listAction && !maps.lists.find(listId))
        return;
    RecordMap& target = listAction ? maps.lists : maps.items;
    const std::string& key = listAction ? listId : id;

    if (action == "item_create") {
        Json item = data;
        item["version"] = 1;
        item["created_at"] = time;
        item["updated_at"] = time;
        target.setById(std::make_shared<const Json>(std::move(item)));
        return;
    }
    const JsonRef* existing = target.find(key);
    if (!existing)
        return;
    if (endsWith(action, "_purge")) {
        target.erase(key);
        if (listAction) {
            // Purging a list also purges its items, matched by the text of their list_id. Keys are
            // collected first and erased after the walk.
            std::vector<std::string_view> doomed;
            maps.items.forEach([&](std::string_view itemKey, const JsonRef& item) {
                if (text(item->value("list_id", Json())) == listId)
                    doomed.push_back(itemKey);
            });
            for (const auto itemKey : doomed)
                maps.items.erase(itemKey);
        }
        return;
    }
    Json record = **existing;
    record["version"] = base + 1;
    record["updated_at"] = time;
    const auto envelope = data.find("envelope");
    // The envelope changes only when a non-null one is sent.
    if (envelope != data.end() && !envelope->is_null())
        record["envelope"] = *envelope;
    if (endsWith(action, "_delete")) {
        record["deleted_at"] = time;
        record["purge_at"] = trashEnd(time);
    } else if (endsWith(action, "_restore")) {
        record["deleted_at"] = nullptr;
        record["purge_at"] = nullptr;
    } else if (action == "list_archive") {
        record["archived"] = data.value("archived", Json());
    }
    target.set(key, std::make_shared<const Json>(std::move(record)));
}

} // namespace pw
