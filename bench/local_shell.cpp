/*
 * Runs the app in local mode inside a window of its own and tears it down again. start builds the
 * services from the shell's members and a store opener rooted in its temporary folder, then waits
 * up to five seconds for the app's ready callback. stop drops the window, which deletes the app,
 * and then waits for the repository object to be destroyed.
 */
#include "local_shell.h"

#include "core/database/local_store.h"
#include "core/sync/list_repository.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace pw::bench {

bool LocalShell::start(channel::Messenger* messenger)
{
    // Reset so that a second start waits for its own callback rather than the previous one's.
    ready_ = false;
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 640);
    const QString path = directory_.path();
    ShellServices services{
        .backend = std::nullopt,
        .secureStore = store_,
        .verification = verification_,
        .links = links_,
        .clipboard = clipboard_,
        .files = files_,
        .clock = clock_,
        .openStore = [path](std::string accountId) { return LocalStore::forAccount(path, std::move(accountId)); },
        .hostName = QStringLiteral("bench-host"),
        .messenger = messenger,
    };
    // The app is a child of window_, so window_.reset() deletes it; app_ does not own it.
    app_ = new Pemberwick(std::move(services), [this] { ready_ = true; }, window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app_);
    window_->show();
    return QTest::qWaitFor([this] { return ready_; }, 5000);
}

void LocalShell::stop()
{
    if (!window_)
        return;
    // Taken before the window goes, because app_ dies with it; a QPointer turns null once its
    // object is destroyed.
    const QPointer<QObject> repository = app_->state().repository();
    window_.reset();
    app_ = nullptr;
    if (!QTest::qWaitFor([&] { return repository.isNull(); }, 5000))
        std::fputs("the repository never closed\n", stderr);
}

} // namespace pw::bench
