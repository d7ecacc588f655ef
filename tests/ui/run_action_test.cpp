/*
 * Tests runAction, which awaits an action and turns any failure into a transient message label at
 * the bottom of the top-level window. It also tests failureMessage, a handler given to startTask
 * for work that is already running. The message label is a direct child of the window named
 * transientMessage, and at most one exists at a time. Nothing is shown once the screen that
 * started the action has been deleted, and failures that are not std::exception still get the
 * fallback sentence without escaping.
 */
#include "core/common/errors.h"
#include "core/common/start_task.h"
#include "shared/ui/failure_message.h"
#include "shared/ui/message.h"
#include "shared/ui/run_action.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QLabel* shownMessage(const QWidget& window)
{
    // Only direct children count, which shows the label is placed on the window itself and not
    // inside the inner screen.
    return window.findChild<QLabel*>("transientMessage", Qt::FindDirectChildrenOnly);
}

TEST(RunAction, AFailureBecomesOneMessageAtTheBottomOfTheWindow)
{
    QWidget window;
    window.resize(600, 400);
    auto* screen = new QWidget(&window);
    auto fails = []() -> QCoro::Task<> {
        throw pw::StateError("sync_pending");
        // The unreachable co_return makes the lambda a coroutine, so the throw is stored in the
        // task instead of escaping the call.
        co_return;
    };
    pw::test::runTask(pw::ui::runAction(screen, fails));
    const QLabel* bar = shownMessage(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "Sync pending changes first.");
    // geometry().bottom() is top plus height minus 1; for a window 400 high it must be 383.
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 17) << "16 units above the window's bottom edge";

    // A second message replaces the first instead of stacking a second label.
    pw::ui::message(screen, "second");
    EXPECT_EQ(window.findChildren<QLabel*>("transientMessage").size(), 1);
    EXPECT_EQ(shownMessage(window)->text(), "second");
}

TEST(RunAction, ShowsNothingOnSuccessOrOnceItsScreenIsGone)
{
    QWidget window;
    auto succeeds = []() -> QCoro::Task<> { co_return; };
    pw::test::runTask(pw::ui::runAction(&window, succeeds));
    EXPECT_EQ(shownMessage(window), nullptr);

    auto* screen = new QWidget(&window);
    auto closesThenFails = [screen]() -> QCoro::Task<> {
        // The screen is deleted inside the action before it fails, so runAction must find it gone
        // when the failure arrives.
        delete screen;
        throw pw::StateError("sync_pending");
        co_return;
    };
    pw::test::runTask(pw::ui::runAction(screen, closesThenFails));
    EXPECT_EQ(shownMessage(window), nullptr);
}

TEST(RunAction, AFailureThatIsNoExceptionGetsTheFallbackSentence)
{
    QWidget window;
    auto throwsInt = []() -> QCoro::Task<> {
        throw 42;
        co_return;
    };
    EXPECT_NO_THROW(pw::test::runTask(pw::ui::runAction(&window, throwsInt)));
    ASSERT_NE(shownMessage(window), nullptr);
    EXPECT_EQ(shownMessage(window)->text(), "Something went wrong. Check your input and try again.");
}

TEST(FailureMessage, AFailureOfStartedWorkIsShownWhileItsScreenExists)
{
    const struct {
        const char* name;
        bool screenGoes;
        const char* shown; // none: nothing
    } cases[] = {
        {"screen there", false, "Sync pending changes first."},
        {"screen gone", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* screen = new QWidget(&window);
        bool ended = false;
        auto fails = [](QWidget* gone, bool* end) -> QCoro::Task<> {
            // The sleep forces a real suspension, so startTask returns before the failure happens
            // and the handler runs later from the event loop.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            delete gone;
            *end = true;
            throw pw::StateError("sync_pending");
        };
        // In the "screen there" case the coroutine deletes a null pointer, which does nothing.
        pw::startTask(fails(c.screenGoes ? screen : nullptr, &ended), pw::ui::failureMessage(screen));
        // qWaitFor spins the event loop until the coroutine has reached its throw.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }));
        const QLabel* bar = shownMessage(window);
        if (c.shown) {
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->text(), c.shown);
        } else {
            EXPECT_EQ(bar, nullptr);
        }
    }
}

} // namespace
