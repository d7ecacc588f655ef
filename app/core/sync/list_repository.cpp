/*
 * Builds and runs down a ListRepository and answers its read-only queries. start() loads the store
 * on the serial queue, then starts the scheduler only when the account has a client and close()
 * has not begun. close() marks the repository closed, stops the queue, waits for the scheduler,
 * and only then drops keys and state, locks the account and closes the store. The queries read the
 * last projection, snapshot and preferences directly, without going through the queue.
 */
#include "core/sync/list_repository.h"

#include "core/account/account.h"
#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/database/local_store.h"
#include "core/sync/sync_scheduler.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pw {

ListRepository::ListRepository(Account& account, std::unique_ptr<LocalStore> store, const Clock& clock,
                               RealtimeClient* realtime, Backoff retry, QObject* parent)
    : QObject(parent), account_(account), store_(std::move(store)), clock_(clock),
      snapshot_(std::make_shared<const Snapshot>()), preferences_(Json::object()),
      engine_(account_, *store_, clock_, trusted_),
      scheduler_(std::make_unique<SyncScheduler>(static_cast<SyncTarget&>(*this), serial_, realtime, retry))
{
}

ListRepository::~ListRepository()
{
    Q_ASSERT_X(drained_, "~ListRepository", "destroyed before close() completed");
}

QCoro::Task<> ListRepository::start()
{
    auto load = [this] { return _load(); };
    co_await serial_.run(load);
    // Without a client (local mode) there is nothing to schedule. A close() that began while
    // loading also keeps the scheduler from starting.
    if (!account_.client() || closed_)
        co_return;
    scheduler_->start(account_.userId());
}

QCoro::Task<> ListRepository::close()
{
    // Set first, so that `changed` is no longer emitted and a start() still loading will not start
    // the scheduler.
    closed_ = true;
    serial_.close();
    co_await scheduler_->close(); // the device report uses the account, which goes after the repository
    drained_ = true;
    listKeys_.clear(); // SecretBytes wipe themselves
    trusted_.clear();
    lists_.clear();
    preferences_ = Json::object();
    // The account is locked only after the scheduler has finished, because the device report still
    // uses it.
    account_.lock();
    store_->close();
}

bool ListRepository::stopped() const
{
    return scheduler_->stopped();
}

const QTimer& ListRepository::retryTimer() const
{
    return scheduler_->retryTimer();
}

void ListRepository::_notify()
{
    if (!closed_)
        emit changed();
}

int ListRepository::pendingCount() const
{
    // Refused changes stay in `changes_` for review but are not counted as pending.
    return static_cast<int>(std::count_if(changes_.begin(), changes_.end(),
                                          [](const PendingChange& change) { return !change.rejection; }));
}

std::vector<JsonRef> ListRepository::invitations() const
{
    const QDateTime now = clock_.now();
    std::vector<JsonRef> offered;
    for (const auto& invitation : snapshot_->invitations) {
        const auto expires = lenientTime(*invitation, "expires_at");
        // Invitations with no readable expiry, or one at or before now, are left out.
        if (expires && *expires > now)
            offered.push_back(invitation);
    }
    return offered;
}

const ListViewData& ListRepository::getList(const std::string& listId) const
{
    const auto found = std::find_if(lists_.begin(), lists_.end(),
                                    [&listId](const ListViewData& list) { return list.id() == listId; });
    if (found == lists_.end())
        throw Error("not_found", "no list " + listId);
    return *found;
}

std::optional<std::vector<std::string>> ListRepository::_hiddenCompletionCounts() const
{
    const auto found = preferences_.find("hidden_completion_counts");
    // A missing or non-array preference means no list hides its count (nullopt). Entries that are
    // not strings are skipped.
    if (found == preferences_.end() || !found->is_array())
        return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& id : *found) {
        if (id.is_string())
            ids.push_back(id.get<std::string>());
    }
    return ids;
}

bool ListRepository::showsListCompletionCount(const std::string& listId) const
{
    const auto hidden = _hiddenCompletionCounts();
    // For example, with the preference ["a"], list "a" hides its completion count and every other
    // list shows it.
    return !hidden || std::find(hidden->begin(), hidden->end(), listId) == hidden->end();
}

Json ListRepository::exportList(const ListViewData& list)
{
    Json out = Json::object();
    out["list"] = *list.list;
    out["items"] = Json::array();
    for (const auto& item : list.items) {
        // Items in the trash are left out; the list record is exported as projected.
        if (!item.deleted())
            out["items"].push_back(*item.entry);
    }
    return out;
}

} // namespace pw
