// The sync cycle: read the server state, send the queued changes in order, keep refusals as conflicts, install
// the new state. Everything runs on the repository's serial queue.
#include "core/account/account.h"
#include "core/backend/backend_client.h"
#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/common/uuid.h"
#include "core/database/local_store.h"
#include "core/sync/list_repository.h"
#include "core/sync/request_size.h"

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
    if (e.httpStatus() == 413)
        return "too_large";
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
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// Whether laying the answer's keys over the snapshot would change nothing.
bool alreadyHolds(const Snapshot& stored, const Json& answer)
{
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
    auto next = std::make_shared<Snapshot>(stored);
    for (const auto& [key, value] : answer.items()) {
        if (std::find(next->keyOrder.begin(), next->keyOrder.end(), key) == next->keyOrder.end())
            next->keyOrder.push_back(key);
        next->other[key] = value;
    }
    return next;
}

} // namespace

void ListRepository::syncSoon()
{
    if (syncQueued_ || closed_ || stopped_ || !account_.client())
        return;
    syncQueued_ = true;
    _syncSoonTask(); // runs on by itself; its failures end there
}

QCoro::Task<> ListRepository::_syncSoonTask()
{
    try {
        auto cycle = [this] { return _queuedSync(); };
        co_await serial_.run(cycle);
    } catch (const std::exception&) {
        syncQueued_ = false;
    }
}

QCoro::Task<> ListRepository::_queuedSync()
{
    syncQueued_ = false;
    co_await _sync();
}

QCoro::Task<> ListRepository::sync()
{
    auto cycle = [this] { return _sync(); };
    return serial_.run(cycle);
}

QCoro::Task<> ListRepository::_sync()
{
    if (!account_.client() || stopped_)
        co_return;
    syncing_ = true;
    _notify();
    std::exception_ptr failure;
    bool unreachable = false;
    try {
        co_await _cycle();
        retryBackoff_.reset();
        retryTimer_.stop();
    } catch (const std::exception& e) {
        failure = std::current_exception();
        unreachable = outOfReach(e);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        online_ = false;
        if (unreachable && !stopped_ && !closed_)
            retryTimer_.start(retryBackoff_.next());
        if (!revoked_) {
            try {
                co_await _load();
            } catch (...) {
                syncing_ = false;
                _notify();
                throw;
            }
        }
    }
    syncing_ = false;
    _notify();
}

QCoro::Task<> ListRepository::_cycle()
{
    const SnapshotRef stored = co_await store_->snapshot();
    Json answer = co_await _readServer(stored->revision());
    const bool unchanged = answer.value("unchanged", Json()) == true;
    if (!unchanged) {
        const SnapshotRef installed = Snapshot::fromJson(answer);
        co_await store_->replace(installed);
    }

    std::set<std::string> blocked;
    std::vector<std::string> sent;
    bool marked = false;
    const std::vector<PendingChange> changes = co_await store_->changes();
    for (const auto& change : changes) {
        const Json data = change.body.value("data", Json::object());
        const auto list = keyMember(data, "list_id");
        const auto key = keyMember(data, "id") ? keyMember(data, "id") : list;
        const bool isBlocked = (key && blocked.contains(*key)) || (list && blocked.contains(*list));
        if (!change.rejection && !isBlocked) {
            std::optional<std::string> refusal = co_await _deliver(change);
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
                co_await store_->markRejected(change.id, *refusal);
                if (key)
                    blocked.insert(*key);
            }
        } else {
            if (!change.rejection) {
                marked = true;
                co_await store_->markRejected(change.id, "dependency");
            }
            if (key)
                blocked.insert(*key);
        }
    }

    if (!sent.empty()) {
        answer = co_await _readServer(Json());
    }
    const SnapshotRef current = co_await store_->snapshot();
    const bool stillUnchanged = answer.value("unchanged", Json()) == true;
    online_ = true;
    _startDeviceReport();
    if (stillUnchanged && sent.empty() && !marked && alreadyHolds(*current, answer)) {
        // Nothing to store and the same snapshot and changes to project: the result would be what is shown now,
        // unless a shown record's trash period ends in between.
        if (clock_.now() < nextExpiry_)
            co_return;
        co_await _load();
        co_return;
    }
    SnapshotRef next;
    if (stillUnchanged)
        next = overlaid(*current, answer);
    else
        next = Snapshot::fromJson(answer);
    co_await store_->replace(next, sent);
    co_await _load();
}

QCoro::Task<Json> ListRepository::_readServer(Json revision)
{
    BackendClient& client = *account_.client();
    Json parameters = Json::object();
    parameters["p_device"] = account_.device();
    parameters["p_revision"] = revision;
    Json answer;
    bool rebound = false;
    try {
        answer = co_await client.rpc(QStringLiteral("pw_snapshot"), parameters, snapshotLimit);
    } catch (const BackendError& e) {
        if (e.sqlState() != "42501")
            throw;
        rebound = true;
    }
    if (rebound) {
        co_await account_.rebind(std::chrono::milliseconds(7000));
        std::exception_ptr lostAccess;
        try {
            answer = co_await client.rpc(QStringLiteral("pw_snapshot"), parameters, snapshotLimit);
        } catch (const BackendError& e) {
            if (e.sqlState() != "42501")
                throw;
            lostAccess = std::current_exception();
        }
        if (lostAccess) {
            // This device no longer belongs to the account: nothing of it stays here.
            revoked_ = true;
            stopped_ = true;
            timer_.stop();
            retryTimer_.stop();
            co_await store_->erase();
            co_await account_.forget();
            listKeys_.clear();
            lists_.clear();
            conflicts_.clear();
            std::rethrow_exception(lostAccess);
        }
    }
    if (!answer.is_object())
        throw FormatError("Invalid snapshot", "the answer is not a JSON object");
    co_return answer;
}

QCoro::Task<> ListRepository::_send(const PendingChange& change)
{
    Json parameters = Json::object();
    parameters["p_device"] = account_.device();
    parameters["p_operation"] = change.id;
    parameters["p_action"] = change.body.value("action", Json());
    parameters["p_data"] = change.body.value("data", Json::object());
    requireSendable(parameters);
    co_await account_.client()->rpc(QStringLiteral("pw_mutate"), parameters, mutateLimit);
}

QCoro::Task<std::optional<std::string>> ListRepository::_deliver(PendingChange change)
{
    std::optional<std::string> refusal;
    try {
        co_await _send(change);
    } catch (const BackendError& e) {
        refusal = refusalOf(e);
        if (!refusal)
            throw;
    } catch (const StateError& e) {
        if (e.code() != "too_large")
            throw;
        refusal = e.code();
    }
    co_return refusal;
}

void ListRepository::_startDeviceReport()
{
    if (report_ == Report::running || report_ == Report::done)
        return;
    report_ = Report::running;
    reportTask_.emplace(_deviceReport());
}

QCoro::Task<> ListRepository::_deviceReport()
{
    try {
        co_await account_.reportDeviceDetails();
        report_ = Report::done;
    } catch (const std::exception&) {
        report_ = Report::failed; // the next good cycle tries again
    }
}

QCoro::Task<> ListRepository::command(std::string action, Json data)
{
    auto work = [this, action = std::move(action), data = std::move(data)] { return _command(action, data); };
    return serial_.run(std::move(work));
}

QCoro::Task<> ListRepository::_command(std::string action, Json data)
{
    PendingChange change{newUuid(), Json::object(), std::nullopt};
    change.body["action"] = std::move(action);
    change.body["data"] = std::move(data);
    co_await _send(change);
    if (change.body["action"] == "leave")
        leftLists_.insert(change.body["data"].value("list_id", std::string()));
    co_await _sync();
}

QCoro::Task<> ListRepository::eraseOnDevice()
{
    auto work = [this]() -> QCoro::Task<> { return store_->erase(); };
    return serial_.run(std::move(work));
}

} // namespace pw
