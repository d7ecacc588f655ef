#pragma once

#include "core/common/json.h"
#include "core/sync/serial_queue.h"
#include "main/router.h"
#include "main/shell_services.h"
#include "main/visible_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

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
// period without input and unlocks again, and follows sign-in and sign-out. Every state change bumps `revision`;
// the window shows what `visible()` says. Destroying it stops everything and closes the repository in the background.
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

    // False in local mode where the system cannot check the user: then nothing locks.
    bool canLock() const { return canLock_; }
    Backend* client() const { return client_.get(); }
    Account* account() const { return account_.get(); }
    // For screens whose work may outlast the next reload.
    std::shared_ptr<Account> sharedAccount() const { return account_; }
    ListRepository* repository() const { return repository_.get(); }
    bool loading() const { return loading_; }
    bool locked() const { return locked_; }
    bool vaultMissing() const { return vaultMissing_; }
    bool failed() const { return failed_; }
    // Why this device was signed out when the user did not sign out here: its access was revoked, the account was
    // deleted from here, or the service ended the session (deleted elsewhere, signed out everywhere, a new
    // password). Until the next sign-in the sign-in screen says so.
    enum class SignOutReason { none, revoked, accountDeleted, sessionEnded };
    SignOutReason signOutReason() const { return signOutReason_; }
    // The account is being deleted from this device; the sign-out that follows is explained by that.
    void noteAccountDeleted() { signOutReason_ = SignOutReason::accountDeleted; }
    int revision() const { return revision_; }
    const std::optional<QDateTime>& lockDeadline() const { return lockDeadline_; }
    int autoLockSeconds() const { return autoLockSeconds_; }
    const QTimer& lockTimer() const { return lockTimer_; }
    VisibleState visible() const;
    // The open repository's preferences; empty while none is open.
    Json preferences() const;
    Router& router() { return router_; }
    HomeWidgets& homeWidgets();
    const ShellServices& services() const { return services_; }

    QCoro::Task<> _boot();
    QCoro::Task<> _reload(bool allowUnlock = false, bool resetRoute = false);
    void _openAuthenticatedAccount();
    QCoro::Task<> _lock();
    // Runs inside runAction at the lock page `position`.
    QCoro::Task<> _unlock(QWidget* position);
    void _timer();
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    QCoro::Task<channel::MethodResult> _widgetMethod(channel::MethodCall call);

signals:
    void revisionChanged();

private:
    QCoro::Task<> _reloadNow(bool allowUnlock, bool resetRoute);
    QCoro::Task<> _unlockNow(QWidget* position);
    void _changed();
    void _onAuthEvent(int event);
    void _update(const std::function<void()>& change);
    // Ends a boot or reload on the start-up error page.
    void _fail();
    void _detach();
    ListRepository* _publishableRepository() const;

    ShellServices services_;
    bool attached_ = true;
    // Shared so that a repository still closing in the background keeps what it refers to.
    std::shared_ptr<Backend> client_;
    bool canLock_ = true;
    std::shared_ptr<VaultCrypto> crypto_;
    std::shared_ptr<Account> account_;
    std::unique_ptr<ListRepository> repository_;
    QMetaObject::Connection authSubscription_;
    QTimer lockTimer_;
    std::optional<QDateTime> lockDeadline_;
    int autoLockSeconds_ = 0;
    SerialQueue reloadTail_;
    int pendingReloads_ = 0;
    bool unlocking_ = false;
    bool loading_ = true;
    bool locked_ = false;
    bool vaultMissing_ = false;
    bool failed_ = false;
    SignOutReason signOutReason_ = SignOutReason::none;
    int revision_ = 0;
    std::unique_ptr<channel::MethodChannel> channel_;
    std::unique_ptr<HomeWidgets> homeWidgets_;
    Router router_;
};

} // namespace pw
