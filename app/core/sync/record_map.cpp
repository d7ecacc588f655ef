#include "core/sync/record_map.h"

namespace pw {

namespace {

std::string text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

} // namespace

void RecordMap::reserve(std::size_t size)
{
    entries_.reserve(size);
    index_.reserve(size);
}

const JsonRef* RecordMap::find(std::string_view key) const
{
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].record;
}

void RecordMap::append(std::string_view key, JsonRef record, JsonRef keyOwner, std::shared_ptr<const std::string> ownKey)
{
    entries_.push_back({key, std::move(record), std::move(keyOwner), std::move(ownKey)});
    index_.emplace(key, entries_.size() - 1);
}

void RecordMap::setById(JsonRef record)
{
    const auto id = record->find("id");
    if (id == record->end() || !id->is_string()) {
        set(id == record->end() ? std::string() : id->dump(), std::move(record));
        return;
    }
    const std::string_view key = id->get_ref<const std::string&>();
    const auto found = index_.find(key);
    if (found != index_.end()) {
        entries_[found->second].record = std::move(record);
        return;
    }
    JsonRef owner = record;
    append(key, std::move(record), std::move(owner), nullptr);
}

void RecordMap::set(std::string_view key, JsonRef record)
{
    const auto found = index_.find(key);
    if (found != index_.end()) {
        entries_[found->second].record = std::move(record);
        return;
    }
    auto own = std::make_shared<const std::string>(key);
    const std::string_view stable = *own;
    append(stable, std::move(record), nullptr, std::move(own));
}

void RecordMap::erase(std::string_view key)
{
    const auto found = index_.find(key);
    if (found == index_.end())
        return;
    Entry& entry = entries_[found->second];
    index_.erase(found); // before the key's owner may go
    entry.record.reset();
}

std::vector<JsonRef> RecordMap::records() const
{
    std::vector<JsonRef> out;
    out.reserve(index_.size());
    forEach([&out](std::string_view, const JsonRef& record) { out.push_back(record); });
    return out;
}

RecordMap::Difference RecordMap::differenceSince(std::size_t originalEntries) const
{
    Difference difference;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (!entry.record) {
            if (i < originalEntries)
                difference.removed.emplace_back(entry.key);
        } else if (i >= originalEntries || entry.record != entry.keyOwner) {
            difference.changed.emplace_back(std::string(entry.key), entry.record);
        }
    }
    return difference;
}

std::string personalKey(const Json& kind, const Json& id) { return text(kind) + ":" + text(id); }

RecordMaps RecordMaps::of(const Snapshot& snapshot)
{
    RecordMaps maps;
    maps.lists.reserve(snapshot.lists.size());
    for (const auto& list : snapshot.lists)
        maps.lists.setById(list);
    maps.items.reserve(snapshot.items.size());
    for (const auto& item : snapshot.items)
        maps.items.setById(item);
    for (const auto& record : snapshot.personal)
        maps.personal.set(personalKey(record->value("kind", Json()), record->value("id", Json())), record);
    return maps;
}

} // namespace pw
