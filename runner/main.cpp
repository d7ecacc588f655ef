#include "app_icon.h"
#include "channel/messenger.h"
#include "engine/app_engine.h"
#include "main_window.h"
#include "plugins/desktop_file_save_chooser.h"
#include "plugins/desktop_link_launcher.h"
#include "plugins/keychain_secure_store.h"
#include "plugins/pam_user_verification.h"
#include "plugins/system_clipboard.h"
#include "single_instance.h"
#include "termination_signals.h"
#include "widgets/widget_host.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#ifdef Q_OS_WIN
#include "windows/process_setup.h"
#endif

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Closing the account ends requests in flight and takes a moment; this only ends a close that hangs.
constexpr std::chrono::seconds hungShutdownLimit{30};

QCoro::Task<> finish(pw::AppHost& host)
{
    if (host.shutdown)
        co_await host.shutdown();
    QCoreApplication::quit();
}

// Closes the account once, then ends the event loop.
class Closing {
public:
    Closing(pw::AppHost& host, QApplication& application) : host_(host), application_(application) {}
    bool started() const { return started_; }
    void start()
    {
        if (started_)
            return;
        started_ = true;
        QTimer::singleShot(hungShutdownLimit, &application_, &QCoreApplication::quit);
        finish(host_);
    }

private:
    pw::AppHost& host_;
    QApplication& application_;
    bool started_ = false;
};

constexpr const char* usage =
    "Usage: pemberwick [options]\n"
    "End-to-end-encrypted lists.\n\n"
    "Options:\n"
    "  --help       Show this help and exit.\n"
    "  --version    Show the version and exit.\n\n"
    "Environment:\n"
    "  PEMBERWICK_BACKEND_URL, PEMBERWICK_PUBLISHABLE_KEY  use another backend than the build's\n"
    "  PEMBERWICK_PROFILE   run a separate installation with its own data and keyring entries\n";

} // namespace

int main(int argc, char* argv[])
{
#ifdef Q_OS_WIN
    prepareWindowsProcess();
    struct ComScope {
        ~ComScope() { finishWindowsProcess(); }
    } com;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("pemberwick %s\n", PEMBERWICK_VERSION_TEXT);
            return 0;
        }
    }

    QApplication application(argc, argv);
    const QString profile = qEnvironmentVariable("PEMBERWICK_PROFILE");
    QApplication::setApplicationName(profile.isEmpty() ? QStringLiteral("Pemberwick")
                                                       : QStringLiteral("Pemberwick-") + profile);
    QApplication::setApplicationVersion(QStringLiteral(PEMBERWICK_VERSION_TEXT));
    useAppIcon();
    // One program per profile: a second start (a link opened from the browser, say) hands over and ends.
    SingleInstance instance(QApplication::applicationName());
    if (instance.handOver(QApplication::arguments().mid(1)))
        return 0;
    instance.listen();

    // The services outlive the window: the app still uses them while its screens are torn down.
    KeychainSecureStore secureStore(QApplication::applicationName());
    PamUserVerification verification;
    DesktopLinkLauncher links;
    SystemClipboard clipboard;
    DesktopFileSaveChooser files;
    // The two ends of the desktop-panel channel: the app's and the runner's, where the panels live.
    pw::channel::Messenger appMessenger;
    pw::channel::Messenger runnerMessenger;
    pw::channel::Messenger::pair(appMessenger, runnerMessenger);
    DesktopWidgets::WidgetHost widgets(runnerMessenger);

    const auto window = std::make_unique<MainWindow>();
    pw::AppHost host;
    host.arguments = QApplication::arguments().mid(1);
    host.view = window->view();
    host.messenger = &appMessenger;
    host.services = {&secureStore, &verification, &links, &clipboard, &files};
    MainWindow* shown = window.get();
    host.releaseFirstFrame = [shown] { shown->show(); };

    // Before the app starts, so a signal from then on waits for the account to close.
    Closing closing(host, application);
    const TerminationSignals terminations([&closing] { closing.start(); });

    AppEngine engine(AppEngine::defaultLibraryPath());
    if (!engine.start(host)) {
        QTextStream(stderr) << "pemberwick: " << engine.error() << '\n';
        return 1;
    }
    // However the window goes away, the app closes the account (keys wiped, database closed) and then the process
    // ends: a close, a hide, a termination signal, or a quit that came from elsewhere (the session ending).
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(shown, &MainWindow::closed, &application, [&closing] { closing.start(); });
    QObject::connect(&instance, &SingleInstance::arrived, &application, [&host, shown](const QStringList& arguments) {
        shown->raise();
        shown->activateWindow();
        for (const QString& argument : arguments) {
            if (host.openLink)
                host.openLink(argument);
        }
    });
    int code = QApplication::exec();
    if (!closing.started()) {
        closing.start();
        code = QApplication::exec();
    }
    return code;
}
