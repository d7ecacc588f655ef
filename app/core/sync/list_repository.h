#pragma once

#include "core/security/secret_bytes.h"
#include "core/sync/list_keys.h"
#include "core/sync/serial_queue.h"
#include "features/lists/models.h"
#include "features/lists/snapshot.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pw {

class Account;
class Clock;
class LocalStore;

// The account's lists while it is open: the store's snapshot with the queued changes laid over it, opened and
// projected for the screens, and every change the user makes. All work that touches the store or the projection
// runs on one serial queue. Emits `changed` after every projection.
class ListRepository : public QObject {
    Q_OBJECT
public:
    ListRepository(Account& account, std::unique_ptr<LocalStore> store, const Clock& clock,
                   QObject* parent = nullptr);
    ~ListRepository() override;

    QCoro::Task<> start();
    QCoro::Task<> close();
    void syncSoon();

    // Observable state.
    const SnapshotRef& snapshot() const { return snapshot_; }
    const std::vector<PendingChange>& changes() const { return changes_; }
    const std::vector<PendingChange>& conflicts() const { return conflicts_; }
    const std::vector<ListViewData>& lists() const { return lists_; }
    const TrustedKeys& trusted() const { return trusted_; }
    const Json& preferences() const { return preferences_; }
    bool decryptionFailed() const { return decryptionFailed_; }
    bool closed() const { return closed_; }
    bool syncing() const { return syncing_; }
    bool online() const { return online_; }
    bool stopped() const { return stopped_; }
    bool revoked() const { return revoked_; }
    int pendingCount() const;
    std::vector<JsonRef> invitations() const;
    // Fails with Error "not_found" for a list that is not in the projection.
    const ListViewData& getList(const std::string& listId) const;
    bool showsListCompletionCount(const std::string& listId) const;
    // The plain content of a list and its items outside the trash.
    static Json exportList(const ListViewData& list);

    // Local changes: each is one task on the queue.
    QCoro::Task<> create(Json list, std::vector<Json> entries = {});
    QCoro::Task<> updateList(std::string listId, Json list);
    QCoro::Task<> saveItem(std::string listId, Json entry, std::optional<std::string> itemId = std::nullopt);
    QCoro::Task<> itemAction(std::string action, std::string listId, std::string itemId);
    QCoro::Task<> listAction(std::string action, std::string listId, Json extra = Json::object());
    QCoro::Task<bool> setItemDone(std::string listId, std::string itemId, bool done);
    QCoro::Task<bool> addWidgetItem(std::string listId, std::string name);
    QCoro::Task<> personal(std::string kind, std::string recordId, Json content);
    QCoro::Task<> setPreference(std::string key, Json value);
    QCoro::Task<> setListCompletionCountVisible(std::string listId, bool visible);

signals:
    void changed();

private:
    using ListKeys = std::unordered_map<std::string, SecretBytes>;

    QCoro::Task<> _load(SnapshotRef savedSnapshot = nullptr);
    void _project();
    void _projectWithKeys(const ListKeys& oldKeys);
    void _notify();

    QCoro::Task<> _create(Json list, std::vector<Json> entries);
    QCoro::Task<> _updateList(std::string listId, Json list);
    QCoro::Task<> _saveItem(std::string listId, Json entry, std::optional<std::string> itemId);
    QCoro::Task<> _itemAction(std::string action, std::string listId, std::string itemId);
    QCoro::Task<> _listAction(std::string action, std::string listId, Json extra);
    QCoro::Task<bool> _setItemDone(std::string listId, std::string itemId, bool done);
    QCoro::Task<bool> _addWidgetItem(std::string listId, std::string name);
    QCoro::Task<> _setListCompletionCountVisible(std::string listId, bool visible);
    QCoro::Task<> _savePersonal(std::string kind, std::string recordId, Json content);
    QCoro::Task<> _write(std::string action, Json data, std::optional<Json> draft = std::nullopt);

    const ListViewData* _widgetListForWrite(const std::string& listId) const;
    const SecretBytes& _keyOf(const std::string& listId) const;
    std::optional<std::vector<std::string>> _hiddenCompletionCounts() const;

    Account& account_;
    std::unique_ptr<LocalStore> store_;
    const Clock& clock_;
    SerialQueue serial_;

    SnapshotRef snapshot_;
    std::vector<PendingChange> changes_;
    std::vector<PendingChange> conflicts_;
    std::vector<ListViewData> lists_;
    ListKeys listKeys_;
    TrustedKeys trusted_;
    Json preferences_;
    bool decryptionFailed_ = false;
    bool closed_ = false;
    bool syncing_ = false;
    bool online_ = false;
    bool stopped_ = false;
    bool revoked_ = false;
};

} // namespace pw
