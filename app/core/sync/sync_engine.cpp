// The sync cycle: read the server state, send the queued changes in order, keep refusals as conflicts, store the
// new state.
#include "core/sync/sync_engine.h"

#include "core/account/account.h"
#include "core/backend/backend_client.h"
#include "core/common/errors.h"
#include "core/database/local_store.h"
#include "core/model/snapshot.h"
#include "core/model/snapshot_changes.h"
#include "core/sync/request_size.h"

#include <algorithm>
#include <set>

namespace pw {

namespace {

// The rejection code when the backend refused this one change for good, none for a failure worth retrying.
// Malformed or oversized data count: resending them could only be refused again and would hold up every
// later change.
std::optional<std::string> refusalOf(const BackendError& e)
{
    static const std::set<std::string> codes = {"version_conflict", "gone", "permission_changed",
                                                "invitation_expired", "keys_changed", "invalid_data"};
    // A 413 counts as too_large whatever the message says.
    if (e.httpStatus() == 413)
        return "too_large";
    // Any other backend error, such as a network failure, returns none, and _deliver rethrows it.
    if (codes.contains(e.message()))
        return e.message();
    return std::nullopt;
}

// A record key: the member as text, or none when it is missing or null.
std::optional<std::string> keyMember(const Json& data, const char* key)
{
    const auto found = data.find(key);
    if (found == data.end() || found->is_null())
        return std::nullopt;
    // Non-string keys become their JSON text, so the number 42 and the string "42" both give "42"
    // and block each other.
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// Whether laying the answer's keys over the snapshot would change nothing.
bool alreadyHolds(const Snapshot& stored, const Json& answer)
{
    // Only the answer's keys are compared; snapshot keys that the answer lacks are ignored, so an
    // empty answer always holds.
    for (const auto& [key, value] : answer.items()) {
        const auto found = stored.other.find(key);
        if (found == stored.other.end() || *found != value)
            return false;
    }
    return true;
}

// The stored snapshot with the keys of an "unchanged" answer laid over it.
SnapshotRef overlaid(const Snapshot& stored, const Json& answer)
{
    // Existing keys keep their place in keyOrder, and new ones are appended at its end.
    auto next = std::make_shared<Snapshot>(stored);
    for (const auto& [key, value] : answer.items()) {
        if (std::find(next->keyOrder.begin(), next->keyOrder.end(), key) == next->keyOrder.end())
            next->keyOrder.push_back(key);
        next->other[key] = value;
    }
    return next;
}

} // namespace

SyncEngine::SyncEngine(Account& account, LocalStore& store, const Clock& clock, const TrustedKeys& trusted)
    : account_(account), store_(store), clock_(clock), trusted_(trusted)
{
}

QCoro::Task<SyncOutcome> SyncEngine::run()
{
    // These members describe one cycle only, so every run starts them over.
    reached_ = false;
    revoked_ = false;
    touched_.reset();
    SyncOutcome outcome;
    try {
        const bool stored = co_await _cycle();
        outcome.result = stored ? SyncOutcome::Result::stored : SyncOutcome::Result::unchanged;
        if (stored)
            outcome.touched = std::move(touched_);
    } catch (const std::exception& e) {
        // revoked_ is checked first: _readServer rethrows the permission error only after it has
        // erased this device's data.
        outcome.result = revoked_        ? SyncOutcome::Result::revoked
                         : outOfReach(e) ? SyncOutcome::Result::unreachable
                                         : SyncOutcome::Result::failed;
    } catch (...) {
        outcome.result = SyncOutcome::Result::failed;
    }
    // reached can be true when the outcome is failed, for example when storing the answer to the
    // second read threw.
    outcome.reached = reached_;
    co_return outcome;
}

QCoro::Task<bool> SyncEngine::_cycle()
{
    const SnapshotRef stored = co_await store_.snapshot();
    // Starts with the snapshot the cycle began from and no lists; _store merges the touched lists
    // into it or drops it.
    touched_ = SyncOutcome::Touched{stored, {}};
    Json answer = co_await _readServer(stored->revision());
    // Only a literal true counts; a missing or false member is handled as a changes or full
    // answer.
    const bool unchanged = answer.value("unchanged", Json()) == true;
    if (!unchanged) {
        std::vector<std::string> none;
        // The server's state is stored before anything is sent, with no outbox rows completed yet.
        co_await _store(stored, std::move(answer), std::move(none));
    }

    std::set<std::string> blocked;
    std::vector<std::string> sent;
    bool marked = false;
    const std::vector<PendingChange> changes = co_await store_.changes();
    // The changes are walked in queue order. For example, if change A on id x is refused, x is
    // blocked; a later change B on x is marked "dependency", and so is change C with list_id x and
    // no id.
    for (const auto& change : changes) {
        const Json data = change.body.value("data", Json::object());
        const auto list = keyMember(data, "list_id");
        const auto key = keyMember(data, "id") ? keyMember(data, "id") : list;
        const bool isBlocked = (key && blocked.contains(*key)) || (list && blocked.contains(*list));
        // Changes rejected earlier are never resent, but they still block their key.
        if (!change.rejection && !isBlocked) {
            std::optional<std::string> refusal = co_await _deliver(change);
            // There is only one rebase attempt per change; if the rebased change is refused, that
            // refusal is kept.
            if (refusal == "version_conflict") {
                // Fields that only this change touched go again, on top of the server's version.
                const std::optional<PendingChange> rebased = co_await _rebase(change);
                if (rebased)
                    refusal = co_await _deliver(*rebased);
            }
            if (!refusal) {
                sent.push_back(change.id);
            } else {
                marked = true;
                co_await store_.markRejected(change.id, *refusal);
                if (key)
                    blocked.insert(*key);
            }
        } else {
            if (!change.rejection) {
                marked = true;
                co_await store_.markRejected(change.id, "dependency");
            }
            if (key)
                blocked.insert(*key);
        }
    }

    // The snapshot is read again because _store may have replaced it above.
    const SnapshotRef current = co_await store_.snapshot();
    if (!sent.empty()) {
        // What the sent changes did, as any other device learns it.
        answer = co_await _readServer(current->revision());
        reached_ = true;
        if (answer.value("unchanged", Json()) == true) {
            const SnapshotRef next = overlaid(*current, answer);
            LocalStore::ItemChanges noItems;
            std::vector<std::string> noRemovals;
            // The sent ids are passed so that their outbox rows are deleted together with the
            // overlaid snapshot.
            co_await store_.update(next, std::move(noItems), std::move(noRemovals), sent);
        } else {
            co_await _store(current, std::move(answer), sent);
        }
        co_return true;
    }
    // Reaching this point means the first read answered, even though nothing was sent.
    reached_ = true;
    if (!unchanged || marked)
        co_return true; // stored above, or rejection marks to show
    // Returning false yields the unchanged result, and the repository then keeps its projection.
    if (alreadyHolds(*current, answer))
        co_return false; // the same snapshot and changes as before the cycle
    const SnapshotRef next = overlaid(*current, answer);
    LocalStore::ItemChanges noItems;
    std::vector<std::string> noRemovals;
    std::vector<std::string> noneSent;
    co_await store_.update(next, std::move(noItems), std::move(noRemovals), std::move(noneSent));
    co_return true;
}

QCoro::Task<> SyncEngine::_store(SnapshotRef base, Json answer, std::vector<std::string> completed)
{
    // applyChanges gives none when the stored snapshot cannot take the changes, and the code then
    // falls back to a full read.
    if (isChangesAnswer(answer)) {
        std::optional<AppliedChanges> applied = applyChanges(*base, std::move(answer));
        if (applied) {
            // Touched lists are kept only while no personal record changed; otherwise touched_ is
            // dropped, which asks for a full reload of the projection.
            if (touched_ && !applied->personalChanged)
                touched_->lists.merge(applied->touchedLists);
            else
                touched_.reset();
            const SnapshotRef next = applied->snapshot;
            // Appended changes are written item by item; otherwise the whole snapshot is replaced.
            if (applied->appended)
                co_await store_.update(next, std::move(applied->changedItems), std::move(applied->removedItems),
                                       std::move(completed));
            else
                co_await store_.replace(next, std::move(completed));
            co_return;
        }
        // The stored snapshot cannot take them: the whole state instead.
        const Json fullRead;
        // A null revision asks the server for its whole state instead of changes.
        answer = co_await _readServer(fullRead);
    }
    touched_.reset();
    const SnapshotRef installed = Snapshot::fromJson(std::move(answer));
    co_await store_.replace(installed, std::move(completed));
}

QCoro::Task<Json> SyncEngine::_readServer(Json revision)
{
    BackendClient& client = *account_.client();
    Json parameters = Json::object();
    parameters["p_device"] = account_.device();
    parameters["p_revision"] = revision;
    parameters["p_changes"] = true;
    const QString procedure = QStringLiteral("pw_snapshot");
    Json answer;
    bool rebound = false;
    try {
        answer = co_await client.rpc(procedure, parameters, snapshotLimit);
    } catch (const BackendError& e) {
        // 42501 is PostgreSQL's insufficient_privilege; any other error passes straight on to run.
        if (e.sqlState() != "42501")
            throw;
        rebound = true;
    }
    if (rebound) {
        // Access is bound again with a 7-second limit, and the read is then tried exactly once
        // more.
        co_await account_.rebind(std::chrono::milliseconds(7000));
        std::exception_ptr lostAccess;
        try {
            answer = co_await client.rpc(procedure, parameters, snapshotLimit);
        } catch (const BackendError& e) {
            if (e.sqlState() != "42501")
                throw;
            lostAccess = std::current_exception();
        }
        if (lostAccess) {
            // This device no longer belongs to the account: nothing of it stays here.
            revoked_ = true;
            co_await store_.erase();
            co_await account_.forget();
            std::rethrow_exception(lostAccess);
        }
    }
    // A non-object answer ends the cycle as failed.
    if (!answer.is_object())
        throw FormatError("Invalid snapshot", "the answer is not a JSON object");
    co_return answer;
}

QCoro::Task<> SyncEngine::send(const PendingChange& change)
{
    Json parameters = Json::object();
    parameters["p_device"] = account_.device();
    parameters["p_operation"] = change.id;
    parameters["p_action"] = change.body.value("action", Json());
    parameters["p_data"] = change.body.value("data", Json::object());
    // A too_large StateError raised here is turned into a refusal by _deliver.
    requireSendable(parameters);
    const QString procedure = QStringLiteral("pw_mutate");
    co_await account_.client()->rpc(procedure, parameters, mutateLimit);
}

QCoro::Task<std::optional<std::string>> SyncEngine::_deliver(PendingChange change)
{
    std::optional<std::string> refusal;
    try {
        co_await send(change);
    } catch (const BackendError& e) {
        refusal = refusalOf(e);
        // An error that is not a refusal ends the whole cycle, and the unsent changes stay queued
        // for the next one.
        if (!refusal)
            throw;
    } catch (const StateError& e) {
        if (e.code() != "too_large")
            throw;
        refusal = e.code();
    }
    co_return refusal;
}

} // namespace pw
