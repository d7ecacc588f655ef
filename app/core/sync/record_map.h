#pragma once

#include "features/lists/models.h"
#include "features/lists/snapshot.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace pw {

// Records by key, in insertion order; replacing a record keeps its place, a new one goes to the end.
class RecordMap {
public:
    void reserve(std::size_t size);
    const JsonRef* find(const std::string& key) const;
    void set(const std::string& key, JsonRef record);
    void erase(const std::string& key);
    std::size_t size() const { return index_.size(); }

    // Calls f(key, record) for every record, in order.
    template <typename F>
    void forEach(F&& f) const
    {
        for (const auto& [key, record] : entries_) {
            if (record)
                f(key, record);
        }
    }
    std::vector<JsonRef> records() const;

private:
    std::vector<std::pair<std::string, JsonRef>> entries_; // erased entries keep a null record
    std::unordered_map<std::string, std::size_t> index_;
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
