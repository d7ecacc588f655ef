#pragma once

#include "core/account/account.h"
#include "core/config/app_config.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pw {

class Clipboard;
class Clock;
class FileSaveChooser;
class LinkLauncher;
class LocalStore;
class SecureStore;
class UserVerification;

namespace channel {
class Messenger;
}

// Opens an account's local database (LocalStore::forAccount in the app-support folder).
using StoreOpener = std::function<QCoro::Task<std::unique_ptr<LocalStore>>(std::string accountId)>;

// Everything the app shell is given from outside: the platform's services and the backend settings.
struct ShellServices {
    std::optional<AppConfig> backend; // none: local mode, lists stay on this device
    SecureStore& secureStore;
    UserVerification& verification;
    LinkLauncher& links;
    Clipboard& clipboard;
    FileSaveChooser& files;
    const Clock& clock;
    StoreOpener openStore;
    QString hostName;
    channel::Messenger* messenger = nullptr; // the runner's side of the desktop-panel channel
    std::chrono::milliseconds vaultLimit = Account::vaultLimit;
};

} // namespace pw
