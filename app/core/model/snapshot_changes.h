#pragma once

#include "core/model/snapshot.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pw {

// A server answer of what changed since the revision a device named: the changed lists, items (with their creation
// sequence "seq") and personal records, every list id in order, the lists whose items all came along
// ("full_lists"), the removed item ids and the invitations.
bool isChangesAnswer(const Json& answer);

// The stored snapshot with such an answer applied, and what that did to it.
struct AppliedChanges {
    SnapshotRef snapshot;
    std::vector<std::pair<std::string, JsonRef>> changedItems; // new or changed, by id
    std::vector<std::string> removedItems;
    // The lists whose records or items changed, came or went.
    std::unordered_set<std::string> touchedLists;
    bool personalChanged = false;
    // Whether every new item came after all items that were there: they can be appended where items are kept in
    // their order.
    bool appended = true;
};

// None when the snapshot cannot take the answer: it lacks a list the answer keeps, or its items lack their "seq".
// The items stay in "seq" order, the lists in the answer's order and the personal records by kind and id, as a
// full answer has them.
std::optional<AppliedChanges> applyChanges(const Snapshot& stored, Json answer);

} // namespace pw
