#include "core/sync/list_repository.h"

#include "core/account/account.h"
#include "core/backend/realtime_channel.h"
#include "core/backend/realtime_client.h"
#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/database/local_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pw {

ListRepository::ListRepository(Account& account, std::unique_ptr<LocalStore> store, const Clock& clock,
                               RealtimeClient* realtime, Backoff retry, QObject* parent)
    : QObject(parent), account_(account), store_(std::move(store)), clock_(clock), realtime_(realtime),
      retryBackoff_(retry), snapshot_(std::make_shared<const Snapshot>()), preferences_(Json::object())
{
    timer_.setInterval(std::chrono::seconds(25));
    connect(&timer_, &QTimer::timeout, this, &ListRepository::syncSoon);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &ListRepository::syncSoon);
}

ListRepository::~ListRepository() = default;

QCoro::Task<> ListRepository::start()
{
    auto load = [this] { return _load(); };
    co_await serial_.run(load);
    if (!account_.client() || closed_)
        co_return;
    if (realtime_) {
        const QString user = QString::fromStdString(account_.userId());
        channel_ = realtime_->channel(QStringLiteral("pemberwick:") + user,
                                      RealtimeChannel::changesOf(QStringLiteral("public"), QStringLiteral("pw_signals"),
                                                                 QStringLiteral("user_id=eq.") + user));
        connect(channel_, &RealtimeChannel::subscribed, this, &ListRepository::syncSoon);
        connect(channel_, &RealtimeChannel::changed, this, &ListRepository::syncSoon);
    }
    timer_.start();
    syncSoon();
}

QCoro::Task<> ListRepository::close()
{
    closed_ = true;
    timer_.stop();
    retryTimer_.stop();
    if (channel_) {
        disconnect(channel_, nullptr, this, nullptr);
        realtime_->removeChannel(channel_);
        channel_ = nullptr;
    }
    serial_.close();
    co_await serial_.drained();
    if (reportTask_ && !reportTask_->isReady())
        co_await *reportTask_; // it uses the account, which goes after the repository
    listKeys_.clear(); // SecretBytes wipe themselves
    trusted_.clear();
    lists_.clear();
    preferences_ = Json::object();
    account_.lock();
    store_->close();
}


void ListRepository::_notify()
{
    if (!closed_)
        emit changed();
}

int ListRepository::pendingCount() const
{
    return static_cast<int>(std::count_if(changes_.begin(), changes_.end(),
                                          [](const PendingChange& change) { return !change.rejection; }));
}

std::vector<JsonRef> ListRepository::invitations() const
{
    const QDateTime now = clock_.now();
    std::vector<JsonRef> offered;
    for (const auto& invitation : snapshot_->invitations) {
        const auto expires = lenientTime(*invitation, "expires_at");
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
    return !hidden || std::find(hidden->begin(), hidden->end(), listId) == hidden->end();
}

Json ListRepository::exportList(const ListViewData& list)
{
    Json out = Json::object();
    out["list"] = *list.list;
    out["items"] = Json::array();
    for (const auto& item : list.items) {
        if (!item.deleted())
            out["items"].push_back(*item.entry);
    }
    return out;
}

} // namespace pw
