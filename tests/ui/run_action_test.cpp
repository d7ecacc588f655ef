#include "core/common/errors.h"
#include "shared/ui/message.h"
#include "shared/ui/run_action.h"
#include "support/run_task.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QLabel* shownMessage(const QWidget& window)
{
    return window.findChild<QLabel*>("transientMessage", Qt::FindDirectChildrenOnly);
}

TEST(RunAction, AFailureBecomesOneMessageAtTheBottomOfTheWindow)
{
    QWidget window;
    window.resize(600, 400);
    auto* screen = new QWidget(&window);
    auto fails = []() -> QCoro::Task<> {
        throw pw::StateError("sync_pending");
        co_return;
    };
    pw::test::runTask(pw::ui::runAction(screen, fails));
    const QLabel* bar = shownMessage(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "Sync pending changes first.");
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 17) << "16 units above the window's bottom edge";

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

} // namespace
