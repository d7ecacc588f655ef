#pragma once

#include "core/database/local_store.h"
#include "core/model/snapshot.h"

#include <QDateTime>

namespace pw {

// A change applied straight to the local-only account's snapshot, and what the store must rewrite for it.
struct LocalWrite {
    SnapshotRef snapshot;
    LocalStore::ItemChanges changedItems;
    std::vector<std::string> removedItemIds;
    bool rewrite = true;
};

// Overlays the change, drops expired lists and the items that are expired or lost their list.
LocalWrite applyLocally(const Snapshot& snapshot, const Json& body, const std::string& ownUserId,
                        const QDateTime& now);

} // namespace pw
