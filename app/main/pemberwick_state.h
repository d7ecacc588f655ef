#pragma once

#include "core/common/json.h"
#include "core/common/start_task.h"
#include "core/sync/serial_queue.h"
#include "main/auto_lock.h"
#include "main/router.h"
#include "main/shell_services.h"
#include "main/shell_state.h"
#include "main/visible_state.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace pw {

class Account;
class Backend;
class HomeWidgets;
class ListRepository;
class VaultCrypto;

namespace channel {
class MethodChannel;
struct MethodCall;
class MethodResult;
} // namespace channel

// The app's spine: boots the backend connection, (re)loads the signed-in account, opens its lists, locks after a
// period without input and unlocks again, and follows sign-in and sign-out. Every change of its `ShellState` bumps
// `revision`; the window shows what `visible()` says. Destroying it stops everything and closes the repository in
// the background.
class PemberwickState : public QObject {
    Q_OBJECT
public:
    explicit PemberwickState(ShellServices services, QObject* parent = nullptr);
    ~PemberwickState() override;

    // Installs the panel channel's handler, follows the application's lifecycle and boots; `onReady` runs once the
    // boot has ended, successfully or not.
    void initState(std::function<void()> onReady);

    // Stops following anything and closes the open repository (keys wiped, database closed); for the end of the
    // program, before the window goes.
    QCoro::Task<> shutdown();

    // Connects to the backend and opens the signed-in account; again after a failure.
    QCoro::Task<> boot();
    // Opens the signed-in account anew, on the overview.
    QCoro::Task<> reload();
    // After a sign-in: opens the account unless a reload is already under way.
    void openSignedInAccount();
    // Closes the lists until the user passes the check; nothing when none are open or opening.
    QCoro::Task<> lock();
    // An unlock attempt at the lock page `position`; its failures are messages there.
    QCoro::Task<> unlock(QWidget* position);
    // Input: a new period without input starts.
    void restartAutoLock();
    // For work on the state started without awaiting it: a failure ends on the start-up error page.
    TaskFailureHandler endsOnErrorPage();

    // False in local mode where the system cannot check the user: then nothing locks.
    bool canLock() const { return canLock_; }
    Backend* client() const { return client_.get(); }
    Account* account() const { return account_.get(); }
    // For screens whose work may outlast the next reload.
    std::shared_ptr<Account> sharedAccount() const { return account_; }
    ListRepository* repository() const { return repository_.get(); }
    bool locked() const { return isLocked(state_); }
    // The signed-in account has no vault yet: the vault page offers to set one up.
    bool vaultMissing() const { return state_ == ShellState::needsNewVault; }
    // Why this device was signed out when the user did not sign out here: its access was revoked, the account was
    // deleted from here, or the service ended the session (deleted elsewhere, signed out everywhere, a new
    // password). Until the next sign-in the sign-in screen says so.
    enum class SignOutReason { none, revoked, accountDeleted, sessionEnded };
    SignOutReason signOutReason() const { return signOutReason_; }
    // The account is being deleted from this device; the sign-out that follows is explained by that.
    void noteAccountDeleted() { signOutReason_ = SignOutReason::accountDeleted; }
    int revision() const { return revision_; }
    const AutoLock& autoLock() const { return autoLock_; }
    VisibleState visible() const { return visibleOf(state_); }
    // The open repository's preferences; empty while none is open.
    Json preferences() const;
    Router& router() { return router_; }
    HomeWidgets& homeWidgets();
    const ShellServices& services() const { return services_; }

signals:
    void revisionChanged();

private:
    QCoro::Task<> _reload(bool resetRoute);
    QCoro::Task<> _reloadNow(bool resetRoute);
    QCoro::Task<> _check(QWidget* position, std::shared_ptr<bool> passed);
    QCoro::Task<channel::MethodResult> _widgetMethod(channel::MethodCall call);
    // The one place the state changes; false when `event` does not apply.
    bool _enter(ShellEvent event);
    void _bump();
    void _changed();
    void _onAuthEvent(int event);
    void _publish();
    void _detach();
    ListRepository* _publishableRepository() const;

    ShellServices services_;
    ShellState state_ = ShellState::loading;
    std::function<void()> onReady_;
    // Shared so that a repository still closing in the background keeps what it refers to.
    std::shared_ptr<Backend> client_;
    bool canLock_ = true;
    std::shared_ptr<VaultCrypto> crypto_;
    std::shared_ptr<Account> account_;
    std::unique_ptr<ListRepository> repository_;
    QMetaObject::Connection authSubscription_;
    AutoLock autoLock_;
    SerialQueue reloadTail_;
    SignOutReason signOutReason_ = SignOutReason::none;
    int revision_ = 0;
    std::unique_ptr<channel::MethodChannel> channel_;
    std::unique_ptr<HomeWidgets> homeWidgets_;
    Router router_;
};

} // namespace pw
