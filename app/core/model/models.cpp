/*
 * Reads the JSON records and decrypted content behind lists and items into typed values for the
 * screens. Lenient helpers in the anonymous namespace turn missing or wrongly typed fields into
 * defaults, while the creation time, update time and version throw FormatError when absent or
 * malformed. EntryData reads its frequently used fields once, in its constructor, and keeps a
 * pointer into its own row for the id. ListViewData instead reads each field from its JSON on
 * every call.
 */
#include "core/model/models.h"

#include "core/common/errors.h"
#include "core/common/utc_time.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pw {

namespace {

// Only a JSON boolean true counts; the string "true" or the number 1 reads as false.
bool isTrue(const Json& record, const char* key)
{
    const auto found = record.find(key);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

// Any present, non-null value counts as set, so even "deleted_at": false marks the record deleted.
bool isSet(const Json& record, const char* key)
{
    const auto found = record.find(key);
    return found != record.end() && !found->is_null();
}

std::string textOr(const Json& object, const char* key, const char* fallback)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
}

QDateTime requiredTime(const Json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        throw FormatError("Invalid record", std::string("missing ") + key);
    const auto time = parseUtcText(found->get_ref<const std::string&>());
    if (!time)
        throw FormatError("Invalid record", std::string("bad ") + key);
    return *time;
}

// The function-local static empty string gives id_ a target that outlives every row when "id" is
// missing or not a string; otherwise id_ points into the row that the EntryData itself holds.
const std::string& idOf(const Json& row)
{
    static const std::string none;
    const auto found = row.find("id");
    return found != row.end() && found->is_string() ? found->get_ref<const std::string&>() : none;
}

} // namespace

EntryPriority entryPriorityFromName(const Json& name)
{
    // A non-string value or any unknown text, including "normal", falls through to normal.
    if (name == "important")
        return EntryPriority::important;
    if (name == "urgent")
        return EntryPriority::urgent;
    return EntryPriority::normal;
}

const char* entryPriorityName(EntryPriority priority)
{
    switch (priority) {
    case EntryPriority::important:
        return "important";
    case EntryPriority::urgent:
        return "urgent";
    case EntryPriority::normal:
        break;
    }
    return "normal";
}

std::optional<QDateTime> lenientTime(const Json& record, const char* key)
{
    const auto found = record.find(key);
    // An empty string is treated as absent without reaching the parser; text that does not parse
    // still yields none.
    if (found == record.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return parseUtcText(found->get_ref<const std::string&>());
}

// Members initialise in declaration order, so row and entry are moved in before idOf, positionOf
// and the flags dereference them.
EntryData::EntryData(JsonRef record, JsonRef content)
    : row(std::move(record)), entry(std::move(content)), id_(&idOf(*row)), position_(positionOf(*entry)),
      purgeAt_(lenientTime(*row, "purge_at")), deleted_(isSet(*row, "deleted_at")), done_(isTrue(*entry, "done"))
{
}

std::int64_t positionOf(const Json& content)
{
    const auto found = content.find("position");
    if (found == content.end() || !found->is_number())
        return 0;
    // For floats, 2.7 becomes 2 because the cast truncates toward zero, and 1e20 is first clamped
    // to 9.2e18.
    if (!found->is_number_float())
        return found->get<std::int64_t>();
    // Another client's fraction or huge number: kept in range, as converting it unchecked is undefined.
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(found->get<double>(), -limit, limit));
}

std::string EntryData::note() const { return textOr(*entry, "note", ""); }
EntryPriority EntryData::priority() const
{
    const auto found = entry->find("priority");
    return found == entry->end() ? EntryPriority::normal : entryPriorityFromName(*found);
}

const std::string& ListViewData::id() const { return (*row)["id"].get_ref<const std::string&>(); }
// A row without a role reads as the owner's, so own() and writable() treat it as fully editable.
std::string ListViewData::role() const { return textOr(*row, "role", "owner"); }
bool ListViewData::writable() const { return role() != "viewer" && !deleted() && !rotationRequired(); }
bool ListViewData::archived() const { return isTrue(*row, "archived"); }
bool ListViewData::deleted() const { return isSet(*row, "deleted_at"); }
bool ListViewData::rotationRequired() const { return isTrue(*row, "rotate_required"); }
std::int64_t ListViewData::version() const
{
    const auto found = row->find("version");
    // A version stored as a float or string is rejected just like a missing one.
    if (found == row->end() || !found->is_number_integer())
        throw FormatError("Invalid record", "missing version");
    return found->get<std::int64_t>();
}
QDateTime ListViewData::created() const { return requiredTime(*row, "created_at"); }
QDateTime ListViewData::modified() const { return requiredTime(*row, "updated_at"); }
std::optional<QDateTime> ListViewData::purgeAt() const { return lenientTime(*row, "purge_at"); }
std::uint32_t ListViewData::color() const
{
    const auto found = list->find("color");
    // A colour that is not an integer, for example stored as text, falls back to defaultListColor.
    return found != list->end() && found->is_number_integer() ? found->get<std::uint32_t>() : defaultListColor;
}
std::string ListViewData::icon() const { return textOr(*list, "icon", "checklist"); }
std::string ListViewData::description() const { return textOr(*list, "description", ""); }
// Each copy shares the same JSON through its shared pointers, so the copied id_ still points into
// a live row.
std::vector<EntryData> ListViewData::active() const
{
    std::vector<EntryData> out;
    for (const auto& item : items) {
        if (!item.deleted())
            out.push_back(item);
    }
    return out;
}

std::optional<std::string> quantityText(const Json& entry)
{
    const auto found = entry.find("quantity");
    if (found == entry.end() || !found->is_number())
        return std::nullopt;
    return found->dump(); // integers print without a point, fractions with one ("2.0")
}

} // namespace pw
