#pragma once

#include "core/model/snapshot.h"
#include "core/sync/list_keys.h"
#include "core/sync/sync_outcome.h"

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <string>

namespace pw {

class Account;
class Clock;
class LocalStore;
struct PendingChange;

// One sync cycle against the backend: it reads the server's state, sends the queued changes in order (a refused one
// is kept as a conflict and holds back later changes of its record; one refused because its record moved on goes
// again on top of the server's version when the fields it touched were left alone there), and stores the state the
// server holds then, with the sent changes taken off the queue.
class SyncEngine {
public:
    // `trusted`: the keys of other people the user checked, as last projected; a rebase opens shared lists with them.
    SyncEngine(Account& account, LocalStore& store, const Clock& clock, const TrustedKeys& trusted);

    // Never fails: the outcome tells how far it got. A device the backend no longer knows loses its data here.
    QCoro::Task<SyncOutcome> run();
    // Sends one change now. A refusal fails it.
    QCoro::Task<> send(const PendingChange& change);

    static constexpr std::chrono::milliseconds snapshotLimit{7000};
    static constexpr std::chrono::milliseconds mutateLimit{10000};

private:
    // Whether it stored anything.
    QCoro::Task<bool> _cycle();
    // With the revision of the stored snapshot, the server answers what changed since then where it can.
    QCoro::Task<Json> _readServer(Json revision);
    // Stores the state a read answered, on top of `base` when it answered changes; deletes the outbox rows of
    // `completed` with it.
    QCoro::Task<> _store(SnapshotRef base, Json answer, std::vector<std::string> completed);
    // Sends one change: none when the backend took it, else its refusal code. Other failures pass on.
    QCoro::Task<std::optional<std::string>> _deliver(PendingChange change);
    // A change refused with "version_conflict" made again on top of the server's version, when the server's side
    // left the fields it changed alone; none otherwise.
    QCoro::Task<std::optional<PendingChange>> _rebase(PendingChange change);
    std::optional<PendingChange> _rebased(const PendingChange& change, const Json& draft, const Snapshot& server) const;

    Account& account_;
    LocalStore& store_;
    const Clock& clock_;
    const TrustedKeys& trusted_;
    // Of the cycle running.
    bool reached_ = false;
    bool revoked_ = false;
    std::optional<SyncOutcome::Touched> touched_;
};

} // namespace pw
