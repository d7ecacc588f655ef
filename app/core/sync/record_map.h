#pragma once

#include "core/model/models.h"
#include "core/model/snapshot.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pw {

// Records by key, in insertion order; replacing a record keeps its place, a new one goes to the end.
// Keys are mostly the records' own "id" texts, referred to in place rather than copied. Lookups scan the entries
// until the map was asked a few times, then an index keeps them fast: a map made from a whole snapshot costs
// little for a change that looks up one or two records.
class RecordMap {
public:
    // The records keyed by their "id"; each id once, as where they come from.
    void assignById(const std::vector<JsonRef>& records);
    const JsonRef* find(std::string_view key) const;
    // Keyed by the record's "id".
    void setById(JsonRef record);
    void set(std::string_view key, JsonRef record);
    void erase(std::string_view key);
    std::size_t size() const { return size_; }

    // Calls f(key, record) for every record, in order.
    template <typename F>
    void forEach(F&& f) const
    {
        for (const auto& entry : entries_) {
            if (entry.record)
                f(entry.key, entry.record);
        }
    }
    std::vector<JsonRef> records() const;
    std::size_t entryCount() const { return entries_.size(); }

    // What changed since the map held its first `originalEntries` entries (made with assignById or setById):
    // records that were replaced or added, and keys that were erased.
    struct Difference {
        std::vector<std::pair<std::string, JsonRef>> changed;
        std::vector<std::string> removed;
    };
    Difference differenceSince(std::size_t originalEntries) const;

private:
    struct Entry {
        std::string_view key;
        JsonRef record;                      // null once erased
        JsonRef keyOwner;                    // the record whose "id" the key refers to
        std::shared_ptr<const std::string> ownKey; // or the key's own copy
    };
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    // Where the entry holding a record under the key is, or `none`.
    std::size_t _position(std::string_view key) const;
    void _append(std::string_view key, JsonRef record, JsonRef keyOwner, std::shared_ptr<const std::string> ownKey);

    std::vector<Entry> entries_;
    std::size_t size_ = 0;
    mutable std::unordered_map<std::string_view, std::size_t> index_; // of the entries holding a record
    mutable bool indexed_ = false;
    mutable int scans_ = 0;
};

// The snapshot's lists by "id", items by "id" and personal records by "kind" + ":" + "id".
struct RecordMaps {
    RecordMap lists;
    RecordMap items;
    RecordMap personal;

    static RecordMaps of(const Snapshot& snapshot);
};

std::string personalKey(const Json& kind, const Json& id);

} // namespace pw
