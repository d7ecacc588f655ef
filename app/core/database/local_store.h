#pragma once

#include "core/model/models.h"
#include "core/model/snapshot.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pw {

class StoreConnection;

// The per-account SQLite database: the last server snapshot, the outbox of queued changes and, for the local-only
// account, the snapshot's items one row each. Stores JSON it does not interpret. Its one user (the repository)
// is also its only writer, so it keeps the last snapshot and outbox it read or wrote in memory.
class LocalStore {
public:
    using ItemChanges = std::vector<std::pair<std::string, JsonRef>>;

    static QString fileName(const std::string& accountId);
    // Opens "pemberwick-<account>.sqlite" in `directory` (created with its parents) and creates or upgrades the
    // schema.
    static QCoro::Task<std::unique_ptr<LocalStore>> forAccount(QString directory, std::string accountId);
    ~LocalStore();

    // Adds `change` to the outbox; with `replacing`, removes that change in the same transaction (a retried
    // conflict must never leave both).
    QCoro::Task<> queue(const PendingChange& change, std::optional<std::string> replacing = std::nullopt);
    QCoro::Task<std::vector<PendingChange>> changes();
    // The stored snapshot; an empty one when there is none.
    QCoro::Task<SnapshotRef> snapshot();
    QCoro::Task<> writeLocal(SnapshotRef snapshot, ItemChanges changedItems, std::vector<std::string> removedItemIds,
                             bool rewrite);
    QCoro::Task<> replace(SnapshotRef snapshot, std::vector<std::string> completed = {});
    // Installs a snapshot that differs from the stored one in the given items and anything outside the items,
    // keeping the items one row each: unchanged items are not written again. Deletes the outbox rows of
    // `completed` in the same transaction. New items must come after every stored one in the snapshot's order.
    QCoro::Task<> update(SnapshotRef snapshot, ItemChanges changedItems, std::vector<std::string> removedItemIds,
                         std::vector<std::string> completed = {});
    QCoro::Task<> markRejected(std::string changeId, std::string code);
    QCoro::Task<> drop(std::string changeId);
    QCoro::Task<> erase();
    void close();

    // Test hook: the statement that starts `index` statements from now (0: the next) fails as if interrupted;
    // -1 disarms. `faultFired` tells whether that statement has run.
    QCoro::Task<> failStatementForTesting(int index);
    bool faultFired() const;

private:
    struct Fault;
    explicit LocalStore(std::unique_ptr<StoreConnection> connection);
    void _forget(const std::vector<std::string>& completed);

    std::shared_ptr<Fault> fault_; // outlives the connection that reports to it
    std::unique_ptr<StoreConnection> connection_;
    SnapshotRef snapshot_;
    std::optional<std::vector<PendingChange>> changes_;
};

} // namespace pw
