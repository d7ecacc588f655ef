// Adds a list of many items to the local account of a profile that scripts/run prepared, through the app itself
// and the profile's real keyring and data folder, so the real program can be looked at and timed over it.
//   seed_profile NAME COUNT   (run by scripts/seed, in the profile's environment)
#include "core/common/clock.h"
#include "core/database/local_store.h"
#include "core/sync/list_repository.h"
#include "main/pemberwick.h"
#include "main/pemberwick_state.h"
#include "plugins/keychain_secure_store.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (count <= 0 || count > 100000) {
        std::fputs("usage: seed_profile NAME COUNT (1 to 100000 items)\n", stderr);
        return 2;
    }
    // The names the program gives itself, so the keyring entries and the data folder are the profile's.
    const QString profile = qEnvironmentVariable("PEMBERWICK_PROFILE");
    QApplication::setApplicationName(profile.isEmpty() ? QStringLiteral("Pemberwick")
                                                       : QStringLiteral("Pemberwick-") + profile);
    KeychainSecureStore store(QApplication::applicationName());
    pw::test::FakeVerification verification;
    pw::test::FakeLinks links;
    pw::test::FakeClipboard clipboard;
    pw::test::FakeFileChooser files;
    const pw::SystemClock clock;
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    pw::ShellServices services{
        .backend = std::nullopt,
        .secureStore = store,
        .verification = verification,
        .links = links,
        .clipboard = clipboard,
        .files = files,
        .clock = clock,
        .openStore = [directory](std::string accountId) { return pw::LocalStore::forAccount(directory, accountId); },
        .hostName = QStringLiteral("seed"),
        .messenger = nullptr,
    };
    bool ready = false;
    auto window = std::make_unique<QWidget>();
    auto* app = new pw::Pemberwick(std::move(services), [&ready] { ready = true; }, window.get());
    if (!QTest::qWaitFor([&] { return ready; }, 20000) || app->state().visible() != pw::VisibleState::workspace) {
        std::fputs("seed_profile: the profile has no open local account; start it once with scripts/run and "
                   "choose to use it without an account\n", stderr);
        return 1;
    }
    std::vector<pw::Json> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({{"name", "Eintrag " + std::to_string(i + 1)}, {"position", i}, {"done", i % 5 == 0}});
    pw::test::runTask(app->state().repository()->create({{"name", argv[1]}}, std::move(entries)));
    const QPointer<QObject> repository = app->state().repository();
    window.reset();
    if (!QTest::qWaitFor([&] { return repository.isNull(); }, 20000)) {
        std::fputs("seed_profile: the account did not close\n", stderr);
        return 1;
    }
    std::printf("seed_profile: %d items in \"%s\"\n", count, argv[1]);
    return 0;
}
