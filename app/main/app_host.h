#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QWidget;

namespace pw {

class Clipboard;
class FileSaveChooser;
class LinkLauncher;
class SecureStore;
class UserVerification;

namespace channel {
class Messenger;
}

// The platform services the runner's plug-ins provide to the app.
struct PlatformServices {
    SecureStore* secureStore = nullptr;
    UserVerification* userVerification = nullptr;
    LinkLauncher* linkLauncher = nullptr;
    Clipboard* clipboard = nullptr;
    FileSaveChooser* fileSaveChooser = nullptr;
};

// What the runner hands to the app library at start. Both sides are built by the same compiler and Qt.
struct AppHost {
    QStringList arguments;         // the command line without the program's own path
    QWidget* view = nullptr;       // the app builds its screens into this widget
    channel::Messenger* messenger = nullptr; // carries the desktop-panel channel
    PlatformServices services;
    std::function<void()> releaseFirstFrame; // the runner shows the main window when this is called
    // Set by the app: closes what it has open; the runner awaits it when the main window closes, before it quits.
    std::function<QCoro::Task<>()> shutdown;
    // Set by the app: a link that a later start of the program handed over (the arguments of this start are the
    // app's to read).
    std::function<void(const QString&)> openLink;
};

} // namespace pw

// The one exported entry point of app.so. Returns 0 when the app is running, non-zero when it could not start.
extern "C" Q_DECL_EXPORT int pemberwick_app_main(pw::AppHost& host);
#define PEMBERWICK_APP_ENTRY_POINT "pemberwick_app_main"
