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
// Keys are mostly the records' own "id" texts, referred to in place rather than copied.
class RecordMap {
public:
    void reserve(std::size_t size);
    const JsonRef* find(std::string_view key) const;
    // Keyed by the record's "id".
    void setById(JsonRef record);
    void set(std::string_view key, JsonRef record);
    void erase(std::string_view key);
    std::size_t size() const { return index_.size(); }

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

    // What changed since the map held its first `originalEntries` entries (made with setById): records that were
    // replaced or added, and keys that were erased.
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
    void append(std::string_view key, JsonRef record, JsonRef keyOwner, std::shared_ptr<const std::string> ownKey);

    std::vector<Entry> entries_;
    std::unordered_map<std::string_view, std::size_t> index_;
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
