#include "main/pemberwick_state.h"

#include "channel/method_channel.h"
#include "core/account/account.h"
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/backend/realtime_client.h"
#include "core/common/clock.h"
#include "core/common/lifetime_guard.h"
#include "core/database/local_store.h"
#include "core/home_widgets/home_widgets.h"
#include "core/security/vault_crypto.h"
#include "core/sync/list_repository.h"
#include "platform/user_verification.h"
#include "shared/ui/ask_text.h"
#include "shared/ui/run_action.h"
#include "shared/ui/tr.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <limits>

namespace pw {

namespace {

const QString channelName = QStringLiteral("app.pemberwick/home_widgets");

// The longest period a one-shot timer can wait.
constexpr long long longestAutoLock = std::numeric_limits<int>::max() / 1000;

// The "auto_lock" preference in whole seconds; absent or anything else counts as 0, longer than a timer can wait
// as the longest it can.
int autoLockOf(const Json& preferences)
{
    const auto found = preferences.find("auto_lock");
    if (found == preferences.end() || !found->is_number_integer())
        return 0;
    return static_cast<int>(std::clamp(found->get<long long>(), 0LL, longestAutoLock));
}

QCoro::Task<> nothing()
{
    co_return;
}

// Closes a repository; the frame keeps everything it refers to alive until it is closed, so nobody needs to wait.
QCoro::Task<> closeKeeping(std::unique_ptr<ListRepository> repository, std::shared_ptr<Account> account,
                           std::shared_ptr<VaultCrypto> crypto, std::shared_ptr<Backend> client)
{
    try {
        co_await repository->close();
    } catch (const std::exception&) {
        // Nobody is left to tell; the keys were wiped before anything could fail.
    }
    repository.reset();
    account.reset();
    crypto.reset();
    client.reset();
}

// Opens the account's repository over its store and starts it; a repository that fails to start is closed again.
QCoro::Task<std::unique_ptr<ListRepository>> openRepository(QCoro::Task<std::unique_ptr<LocalStore>> opening,
                                                            std::shared_ptr<Account> account, const Clock& clock,
                                                            RealtimeClient* realtime)
{
    std::unique_ptr<LocalStore> store = co_await std::move(opening);
    auto repository = std::make_unique<ListRepository>(*account, std::move(store), clock, realtime);
    std::exception_ptr failure;
    try {
        co_await repository->start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await repository->close();
        std::rethrow_exception(failure);
    }
    co_return repository;
}

// Deletes a closed repository from the event loop, after the page that showed it, and keeps what it refers to
// until then.
void retire(std::unique_ptr<ListRepository> repository, std::shared_ptr<Account> account,
            std::shared_ptr<VaultCrypto> crypto, std::shared_ptr<Backend> client)
{
    ListRepository* closed = repository.release();
    QObject::connect(closed, &QObject::destroyed, QCoreApplication::instance(),
                     [account = std::move(account), crypto = std::move(crypto), client = std::move(client)] {});
    closed->deleteLater();
}

// Signs out without anyone waiting; the frame keeps the client alive until it is done.
QCoro::Task<> signOutInBackground(std::shared_ptr<Backend> client)
{
    try {
        co_await client->auth().signOut();
    } catch (const std::exception&) {
        // The session has ended here whatever the service answered.
    }
}

} // namespace

PemberwickState::PemberwickState(ShellServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), router_(this)
{
    lockTimer_.setSingleShot(true);
    connect(&lockTimer_, &QTimer::timeout, this, [this] { _lock(); });
    if (services_.messenger)
        channel_ = std::make_unique<channel::MethodChannel>(*services_.messenger, channelName);
}

PemberwickState::~PemberwickState()
{
    _detach();
    if (repository_)
        closeKeeping(std::move(repository_), account_, crypto_, client_);
}

void PemberwickState::_detach()
{
    attached_ = false;
    if (qGuiApp)
        disconnect(qGuiApp, nullptr, this, nullptr);
    if (channel_)
        channel_->setMethodCallHandler({});
    lockTimer_.stop();
    disconnect(authSubscription_);
    if (repository_)
        disconnect(repository_.get(), nullptr, this, nullptr);
}

QCoro::Task<> PemberwickState::shutdown()
{
    _detach();
    // Nothing waits for the network: a sync or reload in flight fails now and its changes stay queued.
    if (client_)
        client_->abortRequests();
    // A reload under way may be opening or closing a repository: it ends first, then what it left is closed.
    const QPointer<PemberwickState> self(this);
    std::function<QCoro::Task<>()> settled = [] { return nothing(); };
    try {
        co_await reloadTail_.run(settled);
    } catch (const std::exception&) {
        // That reload's failure is not shutdown's.
    }
    if (!self || !repository_)
        co_return;
    if (client_)
        client_->abortRequests(); // what the reload started since
    QCoro::Task<> closing = closeKeeping(std::move(repository_), account_, crypto_, client_);
    co_await std::move(closing);
}

void PemberwickState::initState(std::function<void()> onReady)
{
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &PemberwickState::didChangeAppLifecycleState);
    if (channel_)
        channel_->setMethodCallHandler([this](channel::MethodCall call) { return _widgetMethod(std::move(call)); });
    const QPointer<PemberwickState> self(this);
    [](QPointer<PemberwickState> state, std::function<void()> ready) -> QCoro::Task<> {
        co_await state->_boot();
        if (state && ready)
            ready();
    }(self, std::move(onReady));
}

VisibleState PemberwickState::visible() const
{
    return visibleState(ShellFlags{loading_, failed_, locked_, account_ != nullptr, repository_ != nullptr});
}

Json PemberwickState::preferences() const
{
    return repository_ ? repository_->preferences() : Json::object();
}

HomeWidgets& PemberwickState::homeWidgets()
{
    if (!homeWidgets_)
        homeWidgets_ = std::make_unique<HomeWidgets>(channel_.get(), [this] { return _publishableRepository(); });
    return *homeWidgets_;
}

ListRepository* PemberwickState::_publishableRepository() const
{
    if (!attached_ || loading_ || locked_)
        return nullptr;
    if (lockDeadline_ && services_.clock.now() >= *lockDeadline_)
        return nullptr;
    return repository_.get();
}

void PemberwickState::_update(const std::function<void()>& change)
{
    if (!attached_)
        return;
    change();
    ++revision_;
    emit revisionChanged();
}

void PemberwickState::_fail()
{
    _update([this] {
        loading_ = false;
        failed_ = true;
    });
}

QCoro::Task<> PemberwickState::_boot()
{
    const QPointer<PemberwickState> self(this);
    _update([this] {
        loading_ = true;
        failed_ = false;
    });
    bool failed = false;
    try {
        if (!crypto_)
            crypto_ = std::make_shared<VaultCrypto>();
        if (!client_ && services_.backend) {
            auto client = std::make_shared<Backend>(*services_.backend, services_.secureStore, services_.clock);
            co_await client->auth().initialize();
            if (!self)
                co_return;
            client_ = client;
            authSubscription_ = connect(&client_->auth(), &AuthClient::stateChanged, this,
                                        [this](AuthClient::Event event) { _onAuthEvent(static_cast<int>(event)); });
        }
        if (!services_.backend) {
            // Without an account password only the system's own check can unlock: no check, no lock.
            bool verifies = false;
            try {
                verifies = co_await services_.verification.isSupported();
            } catch (const std::exception&) {
            }
            if (!self)
                co_return;
            canLock_ = verifies;
        }
        co_await _reload();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed && self)
        _fail();
}

void PemberwickState::_onAuthEvent(int event)
{
    switch (static_cast<AuthClient::Event>(event)) {
    case AuthClient::Event::SignedOut:
        if (signOutReason_ == SignOutReason::none && client_ && client_->auth().sessionRefused())
            signOutReason_ = SignOutReason::sessionEnded;
        locked_ = false;
        _reload(false, true);
        break;
    case AuthClient::Event::SignedIn:
        _openAuthenticatedAccount();
        break;
    default:
        break;
    }
}

QCoro::Task<> PemberwickState::_reload(bool allowUnlock, bool resetRoute)
{
    const QPointer<PemberwickState> self(this);
    ++pendingReloads_;
    // The state may be gone by the time this request's turn comes.
    std::function<QCoro::Task<>()> work = [self, allowUnlock, resetRoute] {
        return self ? self->_reloadNow(allowUnlock, resetRoute) : nothing();
    };
    std::exception_ptr failure;
    try {
        co_await reloadTail_.run(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        --pendingReloads_;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PemberwickState::_reloadNow(bool allowUnlock, bool resetRoute)
{
    if (!attached_)
        co_return;
    const QPointer<PemberwickState> self(this);
    std::unique_ptr<ListRepository> old = std::move(repository_);
    // Held by this frame: a repository refers to its account, crypto and backend until it is closed.
    const std::shared_ptr<Account> oldAccount = account_;
    const std::shared_ptr<VaultCrypto> crypto = crypto_;
    const std::shared_ptr<Backend> client = client_;
    // A lock that fell due while this reload waited its turn still locks; the next period starts at the end.
    if (old && canLock_ && lockDeadline_ && services_.clock.now() >= *lockDeadline_)
        locked_ = true;
    lockDeadline_.reset();
    _update([this] {
        loading_ = true;
        failed_ = false;
    });
    lockTimer_.stop();
    if (old || locked_)
        homeWidgets().publish();

    bool failed = false;
    try {
        if (old) {
            disconnect(old.get(), nullptr, this, nullptr);
            co_await old->close();
            // The page that showed it goes on the next turn of the event loop; so does the repository.
            retire(std::move(old), oldAccount, crypto, client);
            if (!self)
                co_return;
        }
        const std::string userId = client ? client->auth().userId() : std::string("local");
        if (userId.empty())
            locked_ = false; // nobody signed in: nothing to keep locked
        std::shared_ptr<Account> account;
        std::unique_ptr<ListRepository> opened;
        std::optional<bool> vaultMissing;
        if (!userId.empty()) {
            account = std::make_shared<Account>(*crypto, services_.secureStore, client ? &client->rpc() : nullptr,
                                                userId, services_.hostName);
            if (!locked_ || allowUnlock) {
                co_await account->load();
                if (!self)
                    co_return;
                if (!account->hasMasterKey()) {
                    const std::optional<Json> vault = co_await account->vaultInfo(services_.vaultLimit);
                    vaultMissing = !vault.has_value();
                } else {
                    QCoro::Task<std::unique_ptr<LocalStore>> opening = services_.openStore(account->userId());
                    RealtimeClient* realtime = client ? &client->realtime() : nullptr;
                    QCoro::Task<std::unique_ptr<ListRepository>> starting =
                        openRepository(std::move(opening), account, services_.clock, realtime);
                    opened = co_await std::move(starting);
                }
            }
        }
        if (!self) {
            if (opened)
                closeKeeping(std::move(opened), account, crypto, client);
            co_return;
        }
        if (!attached_) {
            // Shut down meanwhile: kept only for shutdown to close, which waits for this reload.
            account_ = account;
            repository_ = std::move(opened);
            co_return;
        }
        // Before the new page is built, so it never sees the previous session's route.
        if (resetRoute)
            router_.go(QStringLiteral("/"));
        _update([&] {
            account_ = account;
            repository_ = std::move(opened);
            if (vaultMissing)
                vaultMissing_ = *vaultMissing;
            loading_ = false;
        });
        if (repository_)
            connect(repository_.get(), &ListRepository::changed, this, &PemberwickState::_changed);
        _timer();
        homeWidgets().publish();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed && self)
        _fail();
}

void PemberwickState::_openAuthenticatedAccount()
{
    signOutReason_ = SignOutReason::none; // said once, on the sign-in screen it led to
    if (!attached_ || loading_ || account_ || !client_ || !client_->auth().signedIn())
        return;
    _update([this] { loading_ = true; });
    _reload(false, true);
}

void PemberwickState::_changed()
{
    homeWidgets().publish();
    if (!repository_)
        return;
    if (repository_->revoked()) {
        disconnect(repository_.get(), nullptr, this, nullptr); // once is enough
        locked_ = false;
        signOutReason_ = SignOutReason::revoked;
        if (client_)
            signOutInBackground(client_); // the signed-out event reloads into the sign-in screen
        return;
    }
    if (autoLockOf(repository_->preferences()) != autoLockSeconds_)
        _timer();
    _update([] {});
}

void PemberwickState::_timer()
{
    lockTimer_.stop();
    autoLockSeconds_ = repository_ ? autoLockOf(repository_->preferences()) : 0;
    lockDeadline_.reset();
    if (autoLockSeconds_ <= 0 || !canLock_)
        return;
    lockDeadline_ = services_.clock.now().addSecs(autoLockSeconds_);
    lockTimer_.start(std::chrono::seconds(autoLockSeconds_));
}

QCoro::Task<> PemberwickState::_lock()
{
    // A reload on its way may be opening the account: the lock then follows it, never lost.
    if (locked_ || (!repository_ && pendingReloads_ == 0) || !canLock_)
        co_return;
    locked_ = true;
    co_await _reload(false, true);
}

QCoro::Task<> PemberwickState::_unlock(QWidget* position)
{
    if (unlocking_)
        co_return; // one attempt at a time
    unlocking_ = true;
    const QPointer<PemberwickState> self(this);
    std::function<QCoro::Task<>()> attempt = [self, position] {
        return self ? self->_unlockNow(position) : nothing();
    };
    co_await ui::runAction(position, attempt);
    if (self)
        unlocking_ = false;
}

QCoro::Task<> PemberwickState::_unlockNow(QWidget* position)
{
    const QPointer<PemberwickState> self(this);
    const LifetimeGuard page(position);
    const QString title = ui::tr(position, "Pemberwick entsperren", "Unlock Pemberwick");
    bool usePassword = false;
    try {
        const bool supported = co_await services_.verification.isSupported();
        if (!self || !page.alive())
            co_return;
        if (supported) {
            const bool passed = co_await services_.verification.verify(title, position);
            if (!passed)
                co_return; // cancelled or refused: stay locked, say nothing
        } else {
            usePassword = true;
        }
    } catch (const UserVerificationError&) {
        usePassword = true;
    }
    if (!self)
        co_return;
    // Local mode has no account password: without the system's check the lists stay locked.
    if (usePassword && !client_)
        throw StateError("verification_unavailable", "the system cannot check the user");
    if (usePassword) {
        const std::shared_ptr<Backend> client = client_;
        const std::string email = client->auth().email();
        if (email.empty() || !page.alive())
            co_return;
        ui::AskTextOptions options;
        options.secret = true;
        const QString label = ui::tr(position, "Kontopasswort", "Account password");
        const std::optional<QString> password = co_await ui::askText(position, title, label, options);
        if (!password || !self)
            co_return;
        co_await client->auth().signIn(QString::fromStdString(email), *password);
        if (!self)
            co_return;
    }
    locked_ = false;
    co_await _reload(true, false);
}

void PemberwickState::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    if (lockDeadline_ && services_.clock.now() >= *lockDeadline_) {
        _lock();
        return;
    }
    if (repository_)
        repository_->syncSoon();
}

QCoro::Task<channel::MethodResult> PemberwickState::_widgetMethod(channel::MethodCall call)
{
    if (call.method == QStringLiteral("write")) {
        if (call.arguments.typeId() != QMetaType::QVariantMap)
            co_return channel::MethodResult::success(false);
        bool written = false;
        try {
            written = co_await homeWidgets().write(call.arguments.toMap());
        } catch (...) {
            written = false; // the panel shows its own error text
        }
        co_return channel::MethodResult::success(written);
    }
    if (call.method == QStringLiteral("actions"))
        co_return channel::MethodResult::success();
    co_return channel::MethodResult::notImplemented();
}

} // namespace pw
