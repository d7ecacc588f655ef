#include "main/pemberwick.h"

#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/common/lifetime_guard.h"
#include "core/common/start_task.h"
#include "core/config/app_config.h"
#include "core/sync/list_repository.h"
#include "features/auth/auth_screen.h"
#include "features/auth/vault_screen.h"
#include "main/activity_filter.h"
#include "main/appearance.h"
#include "main/lock_page.h"
#include "main/pemberwick_state.h"
#include "main/progress_page.h"
#include "main/startup_error_page.h"
#include "main/workspace.h"
#include "shared/ui/message.h"
#include "shared/ui/tr.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace pw {

Pemberwick::Pemberwick(ShellServices services, std::function<void()> onReady, QWidget* parent)
    : QWidget(parent), state_(new PemberwickState(std::move(services), this)), qtTranslations_(new QTranslator(this))
{
    setObjectName(QStringLiteral("pemberwick"));
    setAttribute(Qt::WA_WindowPropagation);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(state_, &PemberwickState::revisionChanged, this, &Pemberwick::_build);
    connect(&state_->router(), &Router::changed, this, &Pemberwick::_build);
    _build();
    state_->initState(std::move(onReady));
}

Pemberwick::~Pemberwick()
{
    // The page refers to the state, which would otherwise go first as the older child.
    delete page_;
    if (translatedLanguage_.size())
        QCoreApplication::removeTranslator(qtTranslations_);
}

QCoro::Task<> Pemberwick::shutdown()
{
    disconnect(state_, nullptr, this, nullptr);
    disconnect(&state_->router(), nullptr, this, nullptr);
    delete page_; // nothing refers to the repository any more
    page_ = nullptr;
    co_await state_->shutdown();
}

void Pemberwick::openLink(const QString& text)
{
    if (text.isEmpty())
        return;
    const QUrl link(text, QUrl::StrictMode);
    Backend* client = state_->client();
    if (!client || !AppConfig::isSignupCallback(link)) {
        ui::message(
            this, ui::tr(this, "Pemberwick kann diesen Link nicht öffnen.", "Pemberwick cannot open this link."));
        return;
    }
    if (client->auth().signedIn()) {
        ui::message(this, ui::tr(this, "Du bist bereits angemeldet.", "You are already signed in."));
        return;
    }
    // Once signed in, the state reloads on the event.
    const QString code = QUrlQuery(link).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    startTask(client->auth().exchangeCode(code), [this, shown = LifetimeGuard(this)](std::exception_ptr) {
        if (shown.alive())
            _askForPassword();
    });
}

void Pemberwick::_askForPassword()
{
    // The server confirmed the address when the link was opened; only signing in here failed (e.g. the app was
    // restarted since the sign-up, or the link is older than the latest sign-up).
    ui::message(this,
        ui::tr(this, "E-Mail bestätigt. Melde dich mit deinem Passwort an.",
            "Email confirmed. Sign in with your password."));
}

void Pemberwick::changeEvent(QEvent* event)
{
    // The system's palette changed: "follow the system" may now mean the other brightness.
    if (event->type() == QEvent::ApplicationPaletteChange && appliedBrightness_) {
        appliedBrightness_.reset(); // apply anew even when the brightness stays
        _applyAppearance();
    }
    QWidget::changeEvent(event);
}

void Pemberwick::_applyAppearance()
{
    const Appearance appearance = appearanceOf(state_->preferences(), ui::systemBrightness(), QLocale::system());
    // Restyling repolishes the whole tree: only when the brightness changes.
    if (appearance.brightness != appliedBrightness_) {
        ui::applyTheme(this, appearance.brightness);
        appliedBrightness_ = appearance.brightness;
    }
    if (locale() != appearance.locale)
        setLocale(appearance.locale);
    // The toolkit's own dialogs follow in German; English is their own language.
    const QString language = appearance.locale.language() == QLocale::German ? QStringLiteral("de") : QString();
    if (language == translatedLanguage_)
        return;
    if (!translatedLanguage_.isEmpty())
        QCoreApplication::removeTranslator(qtTranslations_);
    translatedLanguage_.clear();
    if (!language.isEmpty()
        && qtTranslations_->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(qtTranslations_))
        translatedLanguage_ = language;
}

void Pemberwick::_build()
{
    _applyAppearance();
    const PageKey key { state_->visible(), state_->account(), state_->repository(), state_->vaultMissing(),
        locale().name() };
    if (page_ && key == pageKey_) {
        if (auto* workspace = qobject_cast<Workspace*>(page_))
            workspace->setRoute(state_->router().route());
        return;
    }
    pageKey_ = key;
    QWidget* next = _screen();
    if (page_) {
        delete layout()->replaceWidget(page_, next); // the layout hands back the item it held
        page_->deleteLater();
        page_->hide();
    } else {
        layout()->addWidget(next);
    }
    page_ = next;
}

QWidget* Pemberwick::_screen()
{
    PemberwickState& state = *state_;
    switch (state.visible()) {
    case VisibleState::loading:
        return new ProgressPage(this);
    case VisibleState::failed:
        return new StartupErrorPage([&state] { startTask(state.boot(), state.endsOnErrorPage()); }, this);
    case VisibleState::locked:
        // The check's own failures are messages on the lock page; what fails after it is the reload's.
        return new LockPage(
            [&state](QWidget* position) { startTask(state.unlock(position), state.endsOnErrorPage()); }, this);
    case VisibleState::signedOut: {
        // Without a client there is always the local account, so this page needs one.
        auto* signIn = new AuthScreen(
            *state.client(), [&state] { state.openSignedInAccount(); }, state.services().links, this);
        switch (state.signOutReason()) {
        case PemberwickState::SignOutReason::revoked:
            signIn->showRevoked();
            break;
        case PemberwickState::SignOutReason::accountDeleted:
            signIn->showAccountDeleted();
            break;
        case PemberwickState::SignOutReason::sessionEnded:
            signIn->showSessionEnded();
            break;
        case PemberwickState::SignOutReason::none:
            break;
        }
        return signIn;
    }
    case VisibleState::vault:
        return new VaultScreen(
            state.sharedAccount(), state.vaultMissing(),
            [&state] { startTask(state.reload(), state.endsOnErrorPage()); },
            state.client() ? &state.client()->auth() : nullptr, state.services().clipboard, state.services().clock,
            this);
    case VisibleState::workspace:
        break;
    }
    ScreenServices services { state.services().links, state.services().clipboard, state.services().verification,
        state.services().files, &state.homeWidgets(), state.client() ? &state.client()->auth() : nullptr,
        [&state](const QString& location) { state.router().go(location); },
        state.canLock() ? std::function<void()>([&state] { startTask(state.lock(), state.endsOnErrorPage()); })
                        : std::function<void()>(),
        handledQuickAdd_, state.client() ? state.sharedAccount() : nullptr, [&state] { state.noteAccountDeleted(); } };
    auto* workspace = new Workspace(*state.repository(), state.router().route(), std::move(services), this);
    new ActivityFilter(workspace, [&state] { state.restartAutoLock(); });
    return workspace;
}

} // namespace pw
