#include "core/sync/record_map.h"

#include <nlohmann/json.hpp>

namespace pw {

namespace {

std::string text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string idOf(const JsonRef& record)
{
    const auto found = record->find("id");
    return found == record->end() ? std::string() : text(*found);
}

} // namespace

void RecordMap::reserve(std::size_t size)
{
    entries_.reserve(size);
    index_.reserve(size);
}

const JsonRef* RecordMap::find(const std::string& key) const
{
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
}

void RecordMap::set(const std::string& key, JsonRef record)
{
    const auto [found, inserted] = index_.try_emplace(key, entries_.size());
    if (inserted)
        entries_.emplace_back(key, std::move(record));
    else
        entries_[found->second].second = std::move(record);
}

void RecordMap::erase(const std::string& key)
{
    const auto found = index_.find(key);
    if (found == index_.end())
        return;
    entries_[found->second].second.reset();
    index_.erase(found);
}

std::vector<JsonRef> RecordMap::records() const
{
    std::vector<JsonRef> out;
    out.reserve(index_.size());
    forEach([&out](const std::string&, const JsonRef& record) { out.push_back(record); });
    return out;
}

std::string personalKey(const Json& kind, const Json& id) { return text(kind) + ":" + text(id); }

RecordMaps RecordMaps::of(const Snapshot& snapshot)
{
    RecordMaps maps;
    maps.lists.reserve(snapshot.lists.size());
    for (const auto& list : snapshot.lists)
        maps.lists.set(idOf(list), list);
    maps.items.reserve(snapshot.items.size());
    for (const auto& item : snapshot.items)
        maps.items.set(idOf(item), item);
    for (const auto& record : snapshot.personal)
        maps.personal.set(personalKey(record->value("kind", Json()), record->value("id", Json())), record);
    return maps;
}

} // namespace pw
