#pragma once

#include "core/common/backoff.h"
#include "core/model/models.h"
#include "core/model/snapshot.h"
#include "core/security/secret_bytes.h"
#include "core/sync/list_keys.h"
#include "core/sync/serial_queue.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_target.h"

#include <QObject>
#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QTimer;

namespace pw {

class Account;
class Clock;
class LocalStore;
class RealtimeClient;
class SyncScheduler;

// The record as an editor opened it: what its save is based on.
struct EditBase {
    Json version;
    Json content;
};

// What a conflict is about, for the screens: the names of its list and item as shown now (else as the change meant
// them; empty when unknown) and what became of the record meanwhile.
struct ConflictSubject {
    enum class State { present, itemTrashed, itemGone, listTrashed, listGone, readOnly };
    std::string list;
    std::optional<std::string> item; // only for a change of an item
    State state = State::present;
};

// The account's lists while it is open: the store's snapshot with the queued changes laid over it, opened and
// projected for the screens, and every change the user makes. All work that touches the store or the projection
// runs on one serial queue; a SyncEngine runs the sync cycles on it, and a SyncScheduler decides when. Emits
// `changed` after every projection.
//
// Lifetime: close() must have completed before the repository is destroyed (checked in debug builds), since work on
// its queue and the device report refer to it until then. The account, the clock and `realtime` outlive it.
class ListRepository : public QObject, private SyncTarget {
    Q_OBJECT
public:
    // `realtime` (none in local mode or tests) delivers the account's change signals. `retry`: the waits before a
    // cycle that could not reach the backend is tried again, sooner than the periodic one.
    ListRepository(Account& account, std::unique_ptr<LocalStore> store, const Clock& clock,
                   RealtimeClient* realtime = nullptr, Backoff retry = Backoff(retryFirst, retryLongest),
                   QObject* parent = nullptr);
    ~ListRepository() override;

    QCoro::Task<> start();
    QCoro::Task<> close();
    // Asks for a sync cycle; requests made while one waits on the queue are served by it.
    void syncSoon();
    // Runs a cycle now and completes when it has run; the outcome shows in `online`.
    QCoro::Task<> sync();
    // Sends a command ("invite", "accept", "decline", "leave") at once, then syncs. A refusal fails the command.
    QCoro::Task<> command(std::string action, Json data);
    // Forgets everything of the account on this device (after the account was deleted).
    QCoro::Task<> eraseOnDevice();

    const Account& account() const { return account_; }
    const Clock& clock() const { return clock_; }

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
    bool stopped() const;
    bool revoked() const { return revoked_; }
    // Runs while a cycle that could not reach the backend waits to be tried again, sooner than the periodic one.
    const QTimer& retryTimer() const;
    int pendingCount() const;
    std::vector<JsonRef> invitations() const;
    // Fails with Error "not_found" for a list that is not in the projection.
    const ListViewData& getList(const std::string& listId) const;
    bool showsListCompletionCount(const std::string& listId) const;
    // The names ("" when unknown) of shared lists taken from the user since the last call: removed as a member, or
    // deleted by their owner. Each is handed out once.
    std::vector<std::string> takeRemovedLists() { return std::exchange(removedLists_, {}); }
    // The plain content of a list and its items outside the trash.
    static Json exportList(const ListViewData& list);

    // Local changes: each is one task on the queue.
    QCoro::Task<> create(Json list, std::vector<Json> entries = {});
    // With `opened`, the save of an editor: when the record changed since it opened, the editor's own edits go on
    // top of the newer content; an edit of a field that was changed meanwhile as well becomes a conflict.
    QCoro::Task<> updateList(std::string listId, Json list, std::optional<EditBase> opened = std::nullopt);
    QCoro::Task<> saveItem(std::string listId, Json entry, std::optional<std::string> itemId = std::nullopt,
                           std::optional<EditBase> opened = std::nullopt);
    QCoro::Task<> itemAction(std::string action, std::string listId, std::string itemId);
    QCoro::Task<> listAction(std::string action, std::string listId, Json extra = Json::object());
    QCoro::Task<bool> setItemDone(std::string listId, std::string itemId, bool done);
    QCoro::Task<bool> addWidgetItem(std::string listId, std::string name);
    QCoro::Task<> personal(std::string kind, std::string recordId, Json content);
    QCoro::Task<> setPreference(std::string key, Json value);
    QCoro::Task<> setListCompletionCountVisible(std::string listId, bool visible);

    // Conflicts: what the user meant to store, the server's current value, and the two decisions.
    std::optional<Json> conflictDraft(const PendingChange& change) const;
    std::optional<Json> currentConflictValue(const PendingChange& change) const;
    ConflictSubject conflictSubject(const PendingChange& change) const;
    // An item moved to the trash meanwhile can be retried: the retry restores it.
    bool canRetry(const PendingChange& change) const;
    // Lays the user's edits over the current version (their own fields only, when the change knows its base).
    QCoro::Task<> retryConflict(PendingChange change, Json draft);
    QCoro::Task<> discardConflict(PendingChange change);

    // Sharing.
    QCoro::Task<Json> access(std::string action, Json data);
    QCoro::Task<> verifyAndInvite(std::string listId, Json lookup, std::string role);
    QCoro::Task<> accept(Json invitation);
    // The list name the inviter sealed into an invitation; none when it has none or it does not open.
    std::optional<std::string> invitationName(const Json& invitation) const;
    // The owner takes back a pending invitation (`pw_access` "withdraw").
    QCoro::Task<> withdrawInvitation(std::string invitationId);
    QCoro::Task<> rotate(std::string listId, std::optional<std::string> memberId = std::nullopt,
                         std::optional<std::string> remove = std::nullopt,
                         std::optional<std::string> role = std::nullopt);

    static constexpr std::chrono::milliseconds snapshotLimit = SyncEngine::snapshotLimit;
    static constexpr std::chrono::milliseconds mutateLimit = SyncEngine::mutateLimit;
    static constexpr std::chrono::milliseconds accessLimit{15000};
    static constexpr std::chrono::milliseconds retryFirst{1000};
    static constexpr std::chrono::milliseconds retryLongest{5000};

signals:
    void changed();

private:
    using ListKeys = std::unordered_map<std::string, SecretBytes>;

    // With `touched`, only those lists are projected again when the rest of the last projection still holds.
    QCoro::Task<> _load(SnapshotRef savedSnapshot = nullptr, std::optional<SyncOutcome::Touched> touched = std::nullopt);
    void _project(const SyncOutcome::Touched* touched = nullptr);
    void _projectWithKeys(const ListKeys& oldKeys);
    bool _projectTouched(const std::unordered_set<std::string>& touched);
    void _notify();

    // `replacing`: a conflict this change takes the place of, removed in the same transaction.
    QCoro::Task<> _create(Json list, std::vector<Json> entries, std::optional<std::string> replacing = std::nullopt);
    QCoro::Task<> _updateList(std::string listId, Json list, std::optional<EditBase> opened);
    QCoro::Task<> _saveItem(std::string listId, Json entry, std::optional<std::string> itemId,
                            std::optional<EditBase> opened = std::nullopt);
    QCoro::Task<> _itemAction(std::string action, std::string listId, std::string itemId);
    QCoro::Task<> _listAction(std::string action, std::string listId, Json extra);
    QCoro::Task<bool> _setItemDone(std::string listId, std::string itemId, bool done);
    QCoro::Task<bool> _addWidgetItem(std::string listId, std::string name);
    QCoro::Task<> _setListCompletionCountVisible(std::string listId, bool visible);
    QCoro::Task<> _savePersonal(std::string kind, std::string recordId, Json content);
    QCoro::Task<> _write(std::string action, Json data, std::optional<Json> draft = std::nullopt,
                         std::optional<std::string> replacing = std::nullopt);

    // A cycle in the caller's turn on the queue (none in local mode).
    QCoro::Task<> _sync();
    // SyncTarget: the engine's cycle with the projection of what it stored.
    QCoro::Task<SyncOutcome> cycle() override;
    QCoro::Task<> reportDevice() override;
    QCoro::Task<> _command(std::string action, Json data);
    QCoro::Task<> _retryConflict(PendingChange change, Json draft);
    QCoro::Task<> _discardConflict(std::string changeId);
    QCoro::Task<> _rotate(std::string listId, std::optional<std::string> memberId, std::optional<std::string> remove,
                          std::optional<std::string> role);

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
    QDateTime nextExpiry_; // the earliest purge time after the last projection among what it showed
    SnapshotRef projected_; // the snapshot of the last complete projection
    std::unordered_set<std::string> overlaid_; // the ids of the queued changes it laid over that snapshot
    bool closed_ = false;
    bool drained_ = false; // close() has waited for everything that refers to the repository
    bool syncing_ = false;
    bool online_ = false;
    bool revoked_ = false;
    std::unordered_set<std::string> leftLists_; // shared lists this device left, until they leave the projection
    std::vector<std::string> removedLists_;
    SyncEngine engine_; // refers to the store and `trusted_`
    std::unique_ptr<SyncScheduler> scheduler_;
};

} // namespace pw
