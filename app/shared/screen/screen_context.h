#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace pw {

class Account;

class AuthClient;
class Clipboard;
class FileSaveChooser;
class HomeWidgets;
class LinkLauncher;
class ListRepository;
class UserVerification;

// What the shell hands down to the workspace and every screen and dialog below it.
struct ScreenServices {
    LinkLauncher& links;
    Clipboard& clipboard;
    UserVerification& verification;
    FileSaveChooser& files;
    HomeWidgets* homeWidgets = nullptr; // none: no desktop-widget actions
    AuthClient* auth = nullptr;         // none: local mode, the account has no backend
    std::function<void(const QString&)> navigate; // to a location of the router
    std::function<void()> lock;
    // The last quick-add token handled; shared with the shell, as it outlives the page (a change of language
    // rebuilds it).
    std::shared_ptr<QString> handledQuickAdd = std::make_shared<QString>();
    std::shared_ptr<Account> account = nullptr; // the signed-in account; none in local mode
    std::function<void()> accountDeleted = {}; // before the sign-out that follows deleting the account
};

// The injection point of the open account's screens. The shell attaches one to the workspace it builds; any
// widget or dialog below it finds it with `of` where it needs it, and keeps neither the context nor the repository:
// a coroutine looks it up again after each co_await, once its LifetimeGuard says the screen is still there, so no
// screen ever reaches the repository after its page went. The services (shell objects that outlive the page) may
// be copied before a co_await when the work must go on without the page.
class ScreenContext : public QObject {
    Q_OBJECT
public:
    ScreenContext(QWidget* root, ListRepository& repository, ScreenServices services);

    // The context of the nearest ancestor of `position` (itself included) that has one; StateError "No open vault"
    // when there is none or its repository was closed.
    static ScreenContext& of(const QWidget* position);

    ListRepository& repository() const;
    const ScreenServices& services() const { return services_; }
    bool withBackend() const { return services_.auth != nullptr; }

private:
    ListRepository& repository_;
    ScreenServices services_;
};

} // namespace pw
