#include "engine/app_engine.h"
#include "main_window.h"
#include "plugins/keychain_secure_store.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

namespace {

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

    MainWindow window;
    KeychainSecureStore secureStore(QApplication::applicationName());

    pw::AppHost host;
    host.arguments = QApplication::arguments().mid(1);
    host.view = window.view();
    host.services.secureStore = &secureStore;
    host.releaseFirstFrame = [&window] { window.show(); };

    AppEngine engine(AppEngine::defaultLibraryPath());
    if (!engine.start(host)) {
        QTextStream(stderr) << "pemberwick: " << engine.error() << '\n';
        return 1;
    }
    return QApplication::exec();
}
