#include "main/pemberwick_state.h"

#include "channel/method_channel.h"
#include "core/account/account.h"
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/backend/realtime_client.h"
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
#include <QWidget>

#include <exception>

namespace pw {

namespace {

const QString channelName = QStringLiteral("app.pemberwick/home_widgets");

QCoro::Task<> nothing()
{
    co_return;
}

// For background work whose failure nobody can act on; each caller says why.
void nobodyToTell(std::exception_ptr) {}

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
    co_await client->auth().signOut();
}

} // namespace

PemberwickState::PemberwickState(ShellServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), autoLock_(services_.clock), router_(this)
{
    connect(&autoLock_, &AutoLock::lockDue, this, [this] { startTask(lock(), endsOnErrorPage()); });
    connect(&autoLock_, &AutoLock::resumed, this, [this] {
        if (repository_)
            repository_->syncSoon();
    });
    if (services_.messenger)
        channel_ = std::make_unique<channel::MethodChannel>(*services_.messenger, channelName);
}

PemberwickState::~PemberwickState()
{
    _detach();
    // Nobody is left to tell; the keys are wiped before anything can fail.
    if (repository_)
        startTask(closeKeeping(std::move(repository_), account_, crypto_, client_), nobodyToTell);
}

bool PemberwickState::_enter(ShellEvent event)
{
    const ShellState next = nextState(state_, event);
    if (next == state_)
        return false;
    state_ = next;
    _bump();
    // The first state past loading ends the first boot.
    if (onReady_ && visible() != VisibleState::loading)
        std::exchange(onReady_, nullptr)();
    return true;
}

void PemberwickState::_bump()
{
    if (state_ == ShellState::closing)
        return; // nothing is shown any more
    ++revision_;
    emit revisionChanged();
}

void PemberwickState::_detach()
{
    _enter(ShellEvent::close);
    if (channel_)
        channel_->setMethodCallHandler({});
    disconnect(&autoLock_, nullptr, this, nullptr);
    autoLock_.stop();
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
    const LifetimeGuard self(this);
    std::function<QCoro::Task<>()> settled = [] { return nothing(); };
    co_await reloadTail_.run(settled);
    if (!self.alive() || !repository_)
        co_return;
    if (client_)
        client_->abortRequests(); // what the reload started since
    QCoro::Task<> closing = closeKeeping(std::move(repository_), account_, crypto_, client_);
    co_await std::move(closing);
}

void PemberwickState::initState(std::function<void()> onReady)
{
    onReady_ = std::move(onReady);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, &autoLock_, &AutoLock::applicationStateChanged);
    if (channel_)
        channel_->setMethodCallHandler([this](channel::MethodCall call) { return _widgetMethod(std::move(call)); });
    startTask(boot(), endsOnErrorPage());
}

TaskFailureHandler PemberwickState::endsOnErrorPage()
{
    return [this, self = LifetimeGuard(this)](std::exception_ptr) {
        if (self.alive())
            _enter(ShellEvent::fail);
    };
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
    if (state_ != ShellState::unlocked || autoLock_.due())
        return nullptr;
    return repository_.get();
}

void PemberwickState::_publish()
{
    // A panel that could not be updated keeps what it shows until the next change publishes again.
    startTask(homeWidgets().publish(), nobodyToTell);
}

QCoro::Task<> PemberwickState::boot()
{
    const LifetimeGuard self(this);
    _enter(ShellEvent::start);
    if (!crypto_)
        crypto_ = std::make_shared<VaultCrypto>();
    if (!client_ && services_.backend) {
        auto client = std::make_shared<Backend>(*services_.backend, services_.secureStore, services_.clock);
        co_await client->auth().initialize();
        if (!self.alive())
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
        if (!self.alive())
            co_return;
        canLock_ = verifies;
    }
    co_await _reload(false);
}

void PemberwickState::_onAuthEvent(int event)
{
    switch (static_cast<AuthClient::Event>(event)) {
    case AuthClient::Event::SignedOut:
        if (signOutReason_ == SignOutReason::none && client_ && client_->auth().sessionRefused())
            signOutReason_ = SignOutReason::sessionEnded;
        _enter(ShellEvent::signOut);
        startTask(reload(), endsOnErrorPage());
        break;
    case AuthClient::Event::SignedIn:
        openSignedInAccount();
        break;
    default:
        break;
    }
}

QCoro::Task<> PemberwickState::reload()
{
    return _reload(true);
}

QCoro::Task<> PemberwickState::_reload(bool resetRoute)
{
    const LifetimeGuard self(this);
    // The state may be gone by the time this request's turn comes.
    std::function<QCoro::Task<>()> work = [this, self, resetRoute] {
        return self.alive() ? _reloadNow(resetRoute) : nothing();
    };
    co_await reloadTail_.run(work);
}

QCoro::Task<> PemberwickState::_reloadNow(bool resetRoute)
{
    if (state_ == ShellState::closing)
        co_return;
    const LifetimeGuard self(this);
    // A lock that fell due while this reload waited its turn still locks; the next period starts at the end.
    if (repository_ && autoLock_.due())
        _enter(ShellEvent::lock);
    autoLock_.stop();
    std::unique_ptr<ListRepository> old = std::move(repository_);
    // Held by this frame: a repository refers to its account, crypto and backend until it is closed.
    const std::shared_ptr<Account> oldAccount = account_;
    const std::shared_ptr<VaultCrypto> crypto = crypto_;
    const std::shared_ptr<Backend> client = client_;
    _enter(ShellEvent::start);
    if (old || locked())
        _publish();

    if (old) {
        disconnect(old.get(), nullptr, this, nullptr);
        co_await old->close();
        // The page that showed it goes on the next turn of the event loop; so does the repository.
        retire(std::move(old), oldAccount, crypto, client);
        if (!self.alive())
            co_return;
    }
    const std::string userId = client ? client->auth().userId() : std::string("local");
    std::shared_ptr<Account> account;
    std::unique_ptr<ListRepository> opened;
    ShellEvent found = ShellEvent::foundNobody;
    if (!userId.empty()) {
        account = std::make_shared<Account>(*crypto, services_.secureStore, client ? &client->rpc() : nullptr,
                                            userId, services_.hostName);
        found = ShellEvent::keptClosed;
        if (!locked()) {
            co_await account->load();
            if (!self.alive())
                co_return;
            if (!account->hasMasterKey()) {
                const std::optional<Json> vault = co_await account->vaultInfo(services_.vaultLimit);
                found = vault ? ShellEvent::foundNoKey : ShellEvent::foundNoVault;
            } else {
                QCoro::Task<std::unique_ptr<LocalStore>> opening = services_.openStore(account->userId());
                RealtimeClient* realtime = client ? &client->realtime() : nullptr;
                QCoro::Task<std::unique_ptr<ListRepository>> starting =
                    openRepository(std::move(opening), account, services_.clock, realtime);
                opened = co_await std::move(starting);
                found = ShellEvent::opened;
            }
        }
    }
    if (!self.alive()) {
        // Nobody is left to tell; the keys are wiped before anything can fail.
        if (opened)
            startTask(closeKeeping(std::move(opened), account, crypto, client), nobodyToTell);
        co_return;
    }
    if (state_ == ShellState::closing) {
        // Shut down meanwhile: kept only for shutdown to close, which waits for this reload.
        account_ = account;
        repository_ = std::move(opened);
        co_return;
    }
    // Before the new page is built, so it never sees the previous session's route.
    if (resetRoute)
        router_.go(QStringLiteral("/"));
    account_ = account;
    repository_ = std::move(opened);
    _enter(found);
    if (repository_)
        connect(repository_.get(), &ListRepository::changed, this, &PemberwickState::_changed);
    restartAutoLock();
    _publish();
}

void PemberwickState::openSignedInAccount()
{
    signOutReason_ = SignOutReason::none; // said once, on the sign-in screen it led to
    if (account_ || !client_ || !client_->auth().signedIn())
        return;
    // Not while a reload is under way: it opens the account itself.
    if (_enter(ShellEvent::start))
        startTask(reload(), endsOnErrorPage());
}

void PemberwickState::_changed()
{
    _publish();
    if (!repository_)
        return;
    if (repository_->revoked()) {
        disconnect(repository_.get(), nullptr, this, nullptr); // once is enough
        signOutReason_ = SignOutReason::revoked;
        // The signed-out event reloads into the sign-in screen; the session has ended here whatever the service
        // answers.
        if (client_)
            startTask(signOutInBackground(client_), nobodyToTell);
        return;
    }
    if (canLock_ && autoLockSeconds(repository_->preferences()) != autoLock_.seconds())
        restartAutoLock();
    _bump();
}

void PemberwickState::restartAutoLock()
{
    autoLock_.restart(canLock_ && repository_ ? autoLockSeconds(repository_->preferences()) : 0);
}

QCoro::Task<> PemberwickState::lock()
{
    // A reload on its way may be opening the account: the lock then follows it, never lost.
    if (!canLock_ || !_enter(ShellEvent::lock))
        co_return;
    co_await reload();
}

QCoro::Task<> PemberwickState::unlock(QWidget* position)
{
    if (!_enter(ShellEvent::check))
        co_return; // one attempt at a time
    const LifetimeGuard self(this);
    const auto passed = std::make_shared<bool>(false);
    std::function<QCoro::Task<>()> attempt = [this, position, passed] { return _check(position, passed); };
    co_await ui::runAction(position, attempt);
    if (!self.alive())
        co_return;
    if (!*passed) {
        _enter(ShellEvent::stayLocked);
        co_return;
    }
    _enter(ShellEvent::unlock);
    co_await _reload(false);
}

QCoro::Task<> PemberwickState::_check(QWidget* position, std::shared_ptr<bool> passed)
{
    const LifetimeGuard self(this);
    const LifetimeGuard page(position);
    const QString title = ui::tr(position, "Pemberwick entsperren", "Unlock Pemberwick");
    bool usePassword = false;
    try {
        const bool supported = co_await services_.verification.isSupported();
        if (!self.alive() || !page.alive())
            co_return;
        if (supported) {
            const bool verified = co_await services_.verification.verify(title, position);
            if (!verified)
                co_return; // cancelled or refused: stay locked, say nothing
        } else {
            usePassword = true;
        }
    } catch (const UserVerificationError&) {
        usePassword = true;
    }
    if (!self.alive())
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
        if (!password || !self.alive())
            co_return;
        const QString address = QString::fromStdString(email);
        co_await client->auth().signIn(address, *password);
    }
    *passed = true;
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
