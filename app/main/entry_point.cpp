/*
 * Starts the app inside the runner's view. It refuses when the view or any service is missing,
 * reads the backend setting from the environment, builds the shell services and the app widget,
 * and gives the runner its shutdown and link callbacks. It returns 1 on any refusal and 0 once the
 * widget is in place. The callbacks hold QPointers, so calls made after the app widget is
 * destroyed do nothing.
 */
#include "main/app_host.h"

#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/config/app_config.h"
#include "core/database/local_store.h"
#include "main/pemberwick.h"

#include <QPointer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Not a lambda: GCC 12 emits coroutine lambdas of an extern "C" function twice.
QCoro::Task<> shutdown(QPointer<pw::Pemberwick> app)
{
    if (app)
        co_await app->shutdown();
}

} // namespace

extern "C" Q_DECL_EXPORT int pemberwick_app_main(pw::AppHost& host)
{
    const pw::PlatformServices& platform = host.services;
    if (!host.view || !platform.secureStore || !platform.userVerification || !platform.linkLauncher
        || !platform.clipboard || !platform.fileSaveChooser)
        return 1;
    std::optional<pw::AppConfig> backend;
    try {
        const auto config = pw::AppConfig::fromEnvironment(QProcessEnvironment::systemEnvironment());
        if (config.hasBackend())
            backend = config;
    } catch (const pw::Error&) {
        return 1; // a malformed backend setting is a broken installation
    }
    // Static so that the clock outlives this function, since the app built below keeps running
    // after it returns.
    static const pw::SystemClock clock; // stateless
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    pw::ShellServices services {
        .backend = backend,
        .secureStore = *platform.secureStore,
        .verification = *platform.userVerification,
        .links = *platform.linkLauncher,
        .clipboard = *platform.clipboard,
        .files = *platform.fileSaveChooser,
        .clock = clock,
        .openStore = [directory](std::string accountId) { return pw::LocalStore::forAccount(directory, accountId); },
        .hostName = QSysInfo::machineHostName(),
        .messenger = host.messenger,
    };
    auto* layout = new QVBoxLayout(host.view);
    layout->setContentsMargins(0, 0, 0, 0);
    // Links given at start are handled once the first frame is up.
    auto guarded = std::make_shared<QPointer<pw::Pemberwick>>();
    // `ready` must exist before the app does, because it is a constructor argument, so it reads
    // the app through the shared pointer filled in just after. A link is skipped if the app is
    // already gone.
    auto ready = [release = host.releaseFirstFrame, guarded, links = host.arguments] {
        if (release)
            release();
        for (const QString& link : links) {
            if (*guarded)
                (*guarded)->openLink(link);
        }
    };
    auto* app = new pw::Pemberwick(std::move(services), std::move(ready), host.view);
    *guarded = app;
    layout->addWidget(app);
    // The runner awaits this when the main window closes. If the app has already been destroyed,
    // the task completes at once.
    host.shutdown = [app = QPointer<pw::Pemberwick>(app)] { return shutdown(app); };
    host.openLink = [app = QPointer<pw::Pemberwick>(app)](const QString& link) {
        if (app)
            app->openLink(link);
    };
    return 0;
}
