/*
 * Splits a top-level JSON object into a Snapshot and writes it back out. fromJson moves the
 * document into one shared owner and keeps its keys in keyOrder. Each record of the four known
 * arrays becomes a JsonRef aliasing that owner, while other keys go to `other`. text then walks
 * keyOrder and writes each key from `other` or from its record array.
 */
#include "core/model/snapshot.h"

#include "core/common/errors.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pw {

namespace {

std::vector<JsonRef>* arrayOf(Snapshot& snapshot, std::string_view key)
{
    if (key == "lists")
        return &snapshot.lists;
    if (key == "items")
        return &snapshot.items;
    if (key == "personal")
        return &snapshot.personal;
    if (key == "invitations")
        return &snapshot.invitations;
    return nullptr;
}

const std::vector<JsonRef>* arrayOf(const Snapshot& snapshot, std::string_view key)
{
    // Shares the key-to-array mapping with the mutable overload; the result is only read through
    // the const pointer.
    return arrayOf(const_cast<Snapshot&>(snapshot), key);
}

} // namespace

SnapshotRef Snapshot::fromJson(Json document)
{
    if (!document.is_object())
        throw FormatError("Invalid snapshot", "not a JSON object");
    // The records alias the parsed document: no record is copied.
    auto owner = std::make_shared<Json>(std::move(document));
    auto snapshot = std::make_shared<Snapshot>();
    for (auto& [key, value] : owner->items()) {
        snapshot->keyOrder.push_back(key);
        auto* records = arrayOf(*snapshot, key);
        // A known array that is null goes to `other` too, so text finds it there first and writes
        // null back.
        if (!records || value.is_null()) {
            snapshot->other[key] = value;
            continue;
        }
        if (!value.is_array())
            throw FormatError("Invalid snapshot", key + " is not an array");
        records->reserve(value.size());
        for (auto& record : value) {
            if (!record.is_object())
                throw FormatError("Invalid snapshot", "a record of " + key + " is not an object");
            records->push_back(JsonRef(owner, &record));
        }
    }
    // Exact at load time; snapshots built later by applying changes may only keep a lower bound.
    snapshot->noPurgeBefore = snapshot->earliestPurge();
    return snapshot;
}

std::int64_t purgeTimeOf(const Json& record)
{
    const auto purgeAt = lenientTime(record, "purge_at");
    // Without a time the largest value is used, so such a record never lowers earliestPurge's
    // minimum.
    return purgeAt ? purgeAt->toMSecsSinceEpoch() : std::numeric_limits<std::int64_t>::max();
}

std::int64_t Snapshot::earliestPurge() const
{
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const auto* records : {&lists, &items}) {
        for (const auto& record : *records)
            earliest = std::min(earliest, purgeTimeOf(*record));
    }
    return earliest;
}

std::string Snapshot::text(bool withItems) const
{
    // Written piece by piece: the records are not copied into one document first.
    std::string out = "{";
    bool first = true;
    for (const auto& key : keyOrder) {
        if (key == "items" && !withItems)
            continue;
        if (!first)
            out += ',';
        first = false;
        out += compactJson(Json(key));
        out += ':';
        // Checked first because a null record array sits in `other` while arrayOf would still name
        // its vector.
        const auto* records = other.contains(key) ? nullptr : arrayOf(*this, key);
        if (!records) {
            out += compactJson(other[key]);
            continue;
        }
        out += '[';
        for (std::size_t i = 0; i < records->size(); ++i) {
            if (i)
                out += ',';
            out += compactJson(*(*records)[i]);
        }
        out += ']';
    }
    out += '}';
    return out;
}

Json Snapshot::revision() const
{
    const auto found = other.find("revision");
    return found == other.end() ? Json() : *found;
}

} // namespace pw
