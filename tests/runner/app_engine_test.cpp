// The runner meets the app only through data/app.so's entry point and the panel channel: the real library, loaded
// by the runner's engine in local mode, answers one call over the channel.
#include "channel/method_channel.h"
#include "engine/app_engine.h"
#include "platform/clipboard.h"
#include "platform/file_save_chooser.h"
#include "platform/link_launcher.h"
#include "platform/secure_store.h"
#include "platform/user_verification.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Small in-memory services for the host: links are always refused and the clipboard keeps its text
// in a field.
struct Links final : pw::LinkLauncher {
    bool open(const QUrl&) override { return false; }
};
struct Board final : pw::Clipboard {
    QString value;
    void setText(const QString& text) override { value = text; }
    QString text() const override { return value; }
};
// Always answers that no file was chosen.
struct Files final : pw::FileSaveChooser {
    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget*, QString, QString) override { co_return std::nullopt; }
};
// Reports verification as unsupported and never passes.
struct NoVerification final : pw::UserVerification {
    QCoro::Task<bool> isSupported() override { co_return false; }
    QCoro::Task<bool> verify(QString, QWidget*) override { co_return false; }
};

} // namespace

TEST(AppEngine, TheRealAppLibraryStartsThroughItsEntryPointAndAnswersOnTheChannel)
{
    QTemporaryDir data;
    // The app's data goes into a temporary folder instead of the user's.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("PEMBERWICK_BACKEND_URL", QByteArray()); // local mode
    pw::test::InMemorySecureStore store;
    NoVerification verification;
    Links links;
    Board clipboard;
    Files files;
    pw::channel::Messenger appSide, runnerSide;
    // Pairs the two ends: the app gets appSide through the host, and the test talks over
    // runnerSide.
    pw::channel::Messenger::pair(appSide, runnerSide);
    QWidget view;
    bool firstFrame = false;
    pw::AppHost host;
    host.view = &view;
    host.messenger = &appSide;
    host.services = { &store, &verification, &links, &clipboard, &files };
    // The app calls this when its first frame is ready; the test waits up to 10 s for it.
    host.releaseFirstFrame = [&firstFrame] { firstFrame = true; };

    AppEngine engine(QStringLiteral(PEMBERWICK_APP_LIBRARY));
    ASSERT_TRUE(engine.start(host)) << engine.error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstFrame; }, 10000)) << "no first frame";
    // A successful start must have filled host.shutdown and host.openLink, because the test calls
    // shutdown at the end.
    ASSERT_TRUE(host.shutdown) << "the app did not hand over its shutdown";
    ASSERT_TRUE(host.openLink) << "the app did not take links";

    pw::channel::MethodChannel runner(runnerSide, QStringLiteral("app.pemberwick/home_widgets"));
    auto ask = [](pw::channel::MethodChannel& channel, QString method, QVariant argument) {
        return pw::test::runTask(channel.invokeMethod(std::move(method), std::move(argument)));
    };
    // A write whose argument is not a map is answered as a success with the value false, not as an
    // error.
    const auto write = ask(runner, QStringLiteral("write"), QStringLiteral("not a map"));
    EXPECT_EQ(write.kind(), pw::channel::MethodResult::Kind::success);
    EXPECT_EQ(write.value(), QVariant(false));
    // A method the channel does not know gets the notImplemented kind.
    EXPECT_EQ(
        ask(runner, QStringLiteral("unknown"), QVariant()).kind(), pw::channel::MethodResult::Kind::notImplemented);

    // Awaited before the engine and host go out of scope.
    pw::test::runTask(host.shutdown());
}
