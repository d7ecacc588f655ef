// App start to first frame in local mode on an account of 200 lists × 50 items, and the resident memory then.
// Prints `<name> <value> <unit>` lines. Runs offscreen.
#include "core/common/clock.h"
#include "core/database/local_store.h"
#include "core/sync/list_repository.h"
#include "main/pemberwick.h"
#include "main/pemberwick_state.h"
#include "platform/clipboard.h"
#include "platform/link_launcher.h"
#include "platform/user_verification.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace pw;

constexpr int listCount = 200;
constexpr int itemsPerList = 50;
constexpr int rounds = 5;

class NoVerification final : public UserVerification {
public:
    QCoro::Task<bool> isSupported() override { co_return false; }
    QCoro::Task<bool> verify(QString) override { co_return false; }
};

class NoLinks final : public LinkLauncher {
public:
    bool open(const QUrl&) override { return false; }
};

class NoClipboard final : public Clipboard {
public:
    void setText(const QString&) override {}
    QString text() const override { return {}; }
};

struct Platform {
    test::InMemorySecureStore secureStore;
    NoVerification verification;
    NoLinks links;
    NoClipboard clipboard;
    SystemClock clock;
    QTemporaryDir directory;

    ShellServices services()
    {
        const QString path = directory.path();
        return ShellServices{
            .backend = std::nullopt,
            .secureStore = secureStore,
            .verification = verification,
            .links = links,
            .clipboard = clipboard,
            .clock = clock,
            .openStore = [path](std::string accountId) { return LocalStore::forAccount(path, accountId); },
            .hostName = QStringLiteral("bench"),
        };
    }
};

// Starts the app in a window and waits for its first frame; the window is left open.
std::unique_ptr<QWidget> start(Platform& platform, double& milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    bool ready = false;
    auto* app = new Pemberwick(platform.services(), [&ready] { ready = true; }, window.get());
    window->show();
    if (!QTest::qWaitFor([&ready] { return ready; }, 60000) || app->state().visible() != VisibleState::workspace) {
        std::fputs("app_start: the app did not open the workspace\n", stderr);
        std::exit(1);
    }
    milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return window;
}

void fill(Platform& platform)
{
    double ignored = 0;
    auto window = start(platform, ignored);
    ListRepository& repository = *window->findChild<Pemberwick*>()->state().repository();
    for (int l = 0; l < listCount; ++l) {
        Json list = Json::object();
        list["name"] = "List " + std::to_string(l);
        std::vector<Json> entries;
        for (int i = 0; i < itemsPerList; ++i) {
            Json entry = Json::object();
            entry["name"] = "Item " + std::to_string(i);
            entry["quantity"] = i % 3 == 0 ? Json(i) : Json(nullptr);
            entry["done"] = i % 4 == 0;
            entry["position"] = i;
            entries.push_back(std::move(entry));
        }
        test::runTask(repository.create(std::move(list), std::move(entries)));
    }
    const QPointer<QObject> closing(&repository);
    window.reset();
    (void)QTest::qWaitFor([&closing] { return closing.isNull(); }, 30000);
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Platform platform;
    fill(platform);

    std::vector<double> times;
    double memory = 0;
    for (int round = 0; round < rounds; ++round) {
        double milliseconds = 0;
        auto window = start(platform, milliseconds);
        times.push_back(milliseconds);
        memory = std::max(memory, residentMegabytes());
        const QPointer<QObject> closing(window->findChild<Pemberwick*>()->state().repository());
        window.reset();
        (void)QTest::qWaitFor([&closing] { return closing.isNull(); }, 30000);
    }
    std::sort(times.begin(), times.end());
    std::printf("app_start_first_frame_10000_items %.1f ms\n", times[times.size() / 2]);
    std::printf("app_resident_memory_10000_items %.1f MB\n", memory);
    return 0;
}
