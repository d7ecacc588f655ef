/*
 * Keeps records in a vector of entries whose keys are string views, either into the record's own
 * "id" text (kept alive by keyOwner) or into a heap copy the entry owns. Erasing only empties an
 * entry's record, so positions stay fixed, which lets differenceSince compare against the first
 * entries and an index map entry positions. Lookups scan the vector until a lookup count passes
 * scansBeforeIndex, then build the index once and keep it current on every append and erase. A
 * replaced record keeps its original keyOwner, and that mismatch is what marks it as changed.
 */
#include "core/sync/record_map.h"

namespace pw {

namespace {

// A string gives its content without quotes, and any other value gives its dumped JSON, so the id
// 5 becomes 5.
std::string text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Scans that a lookup may make before the map builds its index.
constexpr int scansBeforeIndex = 8;

// A view with null data means there is no string "id". An empty id string still gives non-null
// data, so it is kept as a real key.
std::string_view idKey(const Json& record)
{
    const auto id = record.find("id");
    return id != record.end() && id->is_string() ? std::string_view(id->get_ref<const std::string&>())
                                                 : std::string_view();
}

} // namespace

// Clears the index and scan count as well, then appends without looking anything up, so duplicate
// ids are not merged. Each entry starts with keyOwner equal to record, so differenceSince reports
// none of them.
void RecordMap::assignById(const std::vector<JsonRef>& records)
{
    entries_.clear();
    index_.clear();
    indexed_ = false;
    scans_ = 0;
    entries_.reserve(records.size());
    for (const auto& record : records) {
        const std::string_view key = idKey(*record);
        if (key.data() == nullptr) { // no id text: keyed as setById would
            setById(record);
            continue;
        }
        entries_.push_back({key, record, record, nullptr});
    }
    // Every entry is live at this point, including those setById appended, so the live count
    // equals the entry count.
    size_ = entries_.size();
}

std::size_t RecordMap::_position(std::string_view key) const
{
    // Lookups while unindexed are counted, so the first eight scan and the ninth builds the index.
    // Only live entries go into it.
    if (!indexed_ && ++scans_ > scansBeforeIndex) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].record)
                index_.emplace(entries_[i].key, i);
        }
        indexed_ = true;
    }
    // Once built, the index stays on and is kept current by _append and erase.
    if (indexed_) {
        const auto found = index_.find(key);
        return found == index_.end() ? none : found->second;
    }
    // Erased entries are skipped, so a key set again after erase gets a new entry at the end.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].record && entries_[i].key == key)
            return i;
    }
    return none;
}

const JsonRef* RecordMap::find(std::string_view key) const
{
    const std::size_t at = _position(key);
    // The pointer is into entries_ and stops being valid when a later append makes the vector
    // reallocate.
    return at == none ? nullptr : &entries_[at].record;
}

// The key view stays valid because keyOwner or ownKey holds the text it points into.
void RecordMap::_append(std::string_view key, JsonRef record, JsonRef keyOwner, std::shared_ptr<const std::string> ownKey)
{
    entries_.push_back({key, std::move(record), std::move(keyOwner), std::move(ownKey)});
    ++size_;
    if (indexed_)
        index_.emplace(key, entries_.size() - 1);
}

void RecordMap::setById(JsonRef record)
{
    // With no string id, the key is the dumped id, or empty text when "id" is absent, and it is
    // stored as the entry's own copy through set.
    const std::string_view key = idKey(*record);
    if (key.data() == nullptr) {
        const auto id = record->find("id");
        set(id == record->end() ? std::string() : id->dump(), std::move(record));
        return;
    }
    // Replacing leaves keyOwner as the first record, so record differs from keyOwner and
    // differenceSince reports the entry as changed.
    if (const std::size_t at = _position(key); at != none) {
        entries_[at].record = std::move(record);
        return;
    }
    // The owner is copied before the record is moved into the entry.
    JsonRef owner = record;
    _append(key, std::move(record), std::move(owner), nullptr);
}

void RecordMap::set(std::string_view key, JsonRef record)
{
    if (const std::size_t at = _position(key); at != none) {
        entries_[at].record = std::move(record);
        return;
    }
    // The caller's text may not outlive the call, so it is copied. The string stays put behind the
    // shared pointer when entries move during vector growth, so the view remains valid.
    auto own = std::make_shared<const std::string>(key);
    const std::string_view stable = *own;
    _append(stable, std::move(record), nullptr, std::move(own));
}

void RecordMap::erase(std::string_view key)
{
    const std::size_t at = _position(key);
    if (at == none)
        return;
    if (indexed_)
        index_.erase(entries_[at].key); // before the key's owner may go
    // The entry stays as an empty slot and keeps its key owner, so later positions and the key
    // text used by differenceSince stay valid.
    entries_[at].record.reset();
    --size_;
}

std::vector<JsonRef> RecordMap::records() const
{
    std::vector<JsonRef> out;
    out.reserve(size_);
    forEach([&out](std::string_view, const JsonRef& record) { out.push_back(record); });
    return out;
}

// With originalEntries 3, replacing entry 1, erasing entry 2 and appending one gives changed {1,
// 3} and removed {2}. An entry appended and then erased is not reported at all. Entries made by
// set have no keyOwner, so any live one counts as changed.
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

// The kind "a" with the id 5 gives the key "a:5".
std::string personalKey(const Json& kind, const Json& id) { return text(kind) + ":" + text(id); }

RecordMaps RecordMaps::of(const Snapshot& snapshot)
{
    RecordMaps maps;
    maps.lists.assignById(snapshot.lists);
    maps.items.assignById(snapshot.items);
    // Personal records go through set, so their keys are owned copies and each lookup counts
    // toward building the index.
    for (const auto& record : snapshot.personal)
        maps.personal.set(personalKey(record->value("kind", Json()), record->value("id", Json())), record);
    return maps;
}

} // namespace pw
