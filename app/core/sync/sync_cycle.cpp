// Syncing as the repository does it: the engine's cycle on the serial queue, the projection of what it stored, and
// commands sent at once.
#include "core/account/account.h"
#include "core/common/clock.h"
#include "core/common/uuid.h"
#include "core/database/local_store.h"
#include "core/sync/list_repository.h"
#include "core/sync/sync_scheduler.h"

namespace pw {

// Local mode has no backend client, so nothing is scheduled; otherwise the scheduler collapses
// this request into any cycle already waiting on the queue.
void ListRepository::syncSoon()
{
    if (account_.client())
        scheduler_->syncSoon();
}

QCoro::Task<> ListRepository::sync()
{
    // The cycle waits its turn on the serial queue behind other work on the account's data; _sync
    // runs in whatever turn its caller already holds.
    auto cycle = [this] { return _sync(); };
    return serial_.run(cycle);
}

QCoro::Task<> ListRepository::_sync()
{
    if (account_.client())
        co_await scheduler_->runCycle();
}

QCoro::Task<SyncOutcome> ListRepository::cycle()
{
    // The syncing flag is set and announced before the engine runs, and cleared and announced
    // again only after the projection has been reloaded.
    syncing_ = true;
    _notify();
    SyncOutcome outcome = co_await engine_.run();
    online_ = outcome.succeeded();
    if (online_) {
        try {
            // Nothing new stored: what is shown stays, unless a shown record's trash period ended meanwhile.
            if (outcome.result == SyncOutcome::Result::stored || clock_.now() >= nextExpiry_) {
                std::optional<SyncOutcome::Touched> touched = std::move(outcome.touched);
                // touched carries the lists the engine reports as changed, and is empty when
                // personal records changed or the whole state was replaced.
                co_await _load(nullptr, std::move(touched));
            }
        } catch (...) {
            // A failed reload turns the outcome into failed, so the branch below reloads from the
            // store as if offline and the scheduler does not treat the cycle as a success.
            online_ = false;
            outcome.result = SyncOutcome::Result::failed;
        }
    }
    if (outcome.result == SyncOutcome::Result::revoked) {
        // The engine has already erased the store, so the in-memory lists, keys and conflicts are
        // dropped too.
        revoked_ = true;
        listKeys_.clear();
        lists_.clear();
        conflicts_.clear();
    } else if (!online_) {
        try {
            co_await _load();
        } catch (...) {
            // The scheduler rethrows this after it has planned the next cycle.
            outcome.failure = std::current_exception();
        }
    }
    syncing_ = false;
    _notify();
    co_return outcome;
}

QCoro::Task<> ListRepository::reportDevice()
{
    return account_.reportDeviceDetails();
}

QCoro::Task<> ListRepository::command(std::string action, Json data)
{
    auto work = [this, action = std::move(action), data = std::move(data)] { return _command(action, data); };
    return serial_.run(std::move(work));
}

QCoro::Task<> ListRepository::_command(std::string action, Json data)
{
    // The fresh id is sent as the operation id of the mutation.
    PendingChange change{newUuid(), Json::object(), std::nullopt};
    change.body["action"] = std::move(action);
    change.body["data"] = std::move(data);
    co_await engine_.send(change);
    if (change.body["action"] == "leave")
        leftLists_.insert(change.body["data"].value("list_id", std::string()));
    // Called directly rather than through sync because this already runs in a turn on the serial
    // queue.
    co_await _sync();
}

QCoro::Task<> ListRepository::eraseOnDevice()
{
    auto work = [this]() -> QCoro::Task<> { return store_->erase(); };
    return serial_.run(std::move(work));
}

} // namespace pw
