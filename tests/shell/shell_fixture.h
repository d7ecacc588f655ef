#pragma once

#include "core/database/local_store.h"
#include "core/sync/list_repository.h"
#include "main/pemberwick.h"
#include "main/pemberwick_state.h"
#include "support/fake_backend_server.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/in_memory_secure_store.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace pw::test {

struct OddFailure { };

// The app shell in a window of its own, over fakes of the platform and, when asked, a fake backend.
struct Shell {
    FakeClock clock;
    InMemorySecureStore store;
    FakeVerification verification;
    FakeLinks links;
    FakeClipboard clipboard;
    FakeFileChooser files;
    QTemporaryDir directory;
    std::unique_ptr<FakeBackendServer> server; // none: local mode
    std::optional<AppConfig> backend;          // a real backend instead (end-to-end tests)
    int storeOpens = 0;
    bool storeFails = false;
    bool storeFailsOddly = false; // with something that is no std::exception, as code outside the app may throw
    std::chrono::milliseconds storeDelay{0}; // the store takes this long to open
    std::chrono::milliseconds vaultLimit{10000};
    std::unique_ptr<QWidget> window;
    Pemberwick* app = nullptr;
    bool ready = false;
    bool showWhenReady = false; // as the desktop runner: the window appears with the first frame

    ShellServices services()
    {
        std::optional<AppConfig> config = backend;
        if (server)
            config = server->config();
        const QString path = directory.path();
        return ShellServices{
            .backend = config,
            .secureStore = store,
            .verification = verification,
            .links = links,
            .clipboard = clipboard,
            .files = files,
            .clock = clock,
            .openStore = [this, path](std::string accountId) -> QCoro::Task<std::unique_ptr<LocalStore>> {
                ++storeOpens;
                if (storeFails)
                    throw StateError("disk_full");
                if (storeFailsOddly)
                    throw OddFailure {};
                return openAfter(storeDelay, path, accountId);
            },
            .hostName = QStringLiteral("test-host"),
            .messenger = nullptr,
            .vaultLimit = vaultLimit,
        };
    }

    static QCoro::Task<std::unique_ptr<LocalStore>> openAfter(std::chrono::milliseconds delay, QString path,
                                                             std::string accountId)
    {
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        co_return co_await LocalStore::forAccount(path, accountId);
    }

    // Starts the app and waits for its first boot to end.
    void start(channel::Messenger* messenger = nullptr)
    {
        launch(messenger);
        EXPECT_TRUE(QTest::qWaitFor([this] { return ready; }, 5000)) << "no first frame";
    }

    // Starts the app without waiting.
    void launch(channel::Messenger* messenger = nullptr)
    {
        ready = false;
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        auto given = services();
        given.messenger = messenger;
        app = new Pemberwick(std::move(given), [this] {
            ready = true;
            if (showWhenReady)
                window->show();
        }, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(app);
        if (!showWhenReady)
            window->show();
    }

    PemberwickState& state() { return app->state(); }

    bool settlesOn(VisibleState expected, int milliseconds = 5000)
    {
        return QTest::qWaitFor([&] { return state().visible() == expected; }, milliseconds);
    }

    template <typename T>
    T* page()
    {
        return qobject_cast<T*>(app->page());
    }

    // Tears the app down and lets a repository still closing in the background finish.
    void stop()
    {
        if (!window)
            return;
        const QPointer<QObject> repository = app->state().repository();
        window.reset();
        app = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return repository.isNull(); }, 5000)) << "the repository never closed";
    }
    ~Shell() { stop(); }
};

// The recovery words a words dialog shows, in order, without their numbers.
inline QStringList wordsShown(const QWidget& dialog)
{
    QStringList words;
    for (QLabel* chip : dialog.findChildren<QLabel*>()) {
        if (chip->property("role") == QStringLiteral("chip"))
            words << chip->text().section(QLatin1Char(' '), 1);
    }
    return words;
}

} // namespace pw::test
