#pragma once

#include "core/model/models.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pw {

// A snapshot document split into its record arrays, each record shared and immutable, so a new state can reuse
// every unchanged record of the old one. Turning it back into JSON gives the same document, keys in their order.
struct Snapshot {
    std::vector<std::string> keyOrder; // the document's top-level keys, in order
    Json other = Json::object();       // every top-level key but the four record arrays
    std::vector<JsonRef> lists;
    std::vector<JsonRef> items;
    std::vector<JsonRef> personal;
    std::vector<JsonRef> invitations;
    // No list or item ends its trash period before this time (ms since the epoch; a lower bound, the smallest
    // value when not known), so looking for ended ones can wait until then.
    std::int64_t noPurgeBefore = std::numeric_limits<std::int64_t>::min();

    // Fails with FormatError when the value is not an object or a record array is neither an array nor null.
    static std::shared_ptr<const Snapshot> fromJson(Json document);
    // The compact JSON text of the document, optionally without its "items".
    std::string text(bool withItems = true) const;
    bool empty() const { return keyOrder.empty(); }
    // The "revision", or null.
    Json revision() const;
    // The earliest "purge_at" of its lists and items, the largest value when none has one.
    std::int64_t earliestPurge() const;
};

// A record's "purge_at" in ms since the epoch, the largest value when it has none.
std::int64_t purgeTimeOf(const Json& record);

using SnapshotRef = std::shared_ptr<const Snapshot>;

} // namespace pw
