/*
 * Tests the main window's ways of closing and its remembered geometry, plus the pure fitFrame
 * function that keeps a frame on the available screen areas. A global test environment points
 * QSettings at a temporary folder before any test, so windows save and restore their place there.
 * The geometry test relies on creation order: a window closed in one scope stores its frame, and
 * the next window built reads it.
 */
#include "main_window.h"
#include "screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QTest>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The windows of these tests remember their place in a folder of their own, not in the user's settings.
class ScratchSettings : public ::testing::Environment {
public:
    // Redirects native user-scope settings to the folder; the folder is kept as a member so it
    // lives for the whole run.
    void SetUp() override
    {
        folder_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_->path());
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

// Registered during static initialisation, before main runs the tests; googletest takes ownership
// of the environment.
[[maybe_unused]] const auto* scratchSettings = ::testing::AddGlobalTestEnvironment(new ScratchSettings);

} // namespace

TEST(MainWindow, ThePlatformsQuitKeyClosesItTheNormalWay)
{
    MainWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy closed(&window, &MainWindow::closed);
    // The key goes to the view inside the window, so the shortcut must work from there.
    QTest::keyClick(window.view(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closed.count(), 1) << "Ctrl+Q did not close the window";
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindow, GoingAwayByAnyPathIsReportedOnce)
{
    // Hiding and then closing must still emit `closed` only once.
    const std::function<void(MainWindow&)> ways[] = {
        [](MainWindow& w) { w.close(); },
        [](MainWindow& w) { w.hide(); },
        [](MainWindow& w) {
            w.hide();
            w.close();
        },
    };
    for (const auto& goAway : ways) {
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QSignalSpy closed(&window, &MainWindow::closed);
        goAway(window);
        EXPECT_EQ(closed.count(), 1);
    }
    MainWindow minimised;
    minimised.show();
    QSignalSpy closed(&minimised, &MainWindow::closed);
    // The 20 ms wait gives the minimise a chance to go through before counting.
    minimised.showMinimized();
    QTest::qWait(20);
    EXPECT_EQ(closed.count(), 0) << "minimising is not going away";
}

TEST(MainWindow, OpensWhereItWasLeftAndAlwaysWholeOnItsScreen)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect left(room.topLeft() + QPoint(40, 30), QSize(500, 400));
    {
        // A first start with nothing saved must fit the available area.
        MainWindow first; // 1280 × 720 is more than this screen
        EXPECT_TRUE(room.contains(first.geometry())) << "first start";
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        // Closing stores this frame in the redirected settings; the scope ends before the next
        // window reads it.
        first.setGeometry(left);
        first.close();
    }
    MainWindow second;
    EXPECT_EQ(second.geometry(), left) << "where it was left";
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    // A frame of 2560 × 1440 left here must come back inside the available area when the next
    // window opens.
    second.setGeometry(QRect(room.topLeft() + QPoint(300, 200), QSize(2560, 1440)));
    second.close();
    MainWindow third;
    EXPECT_TRUE(room.contains(third.geometry())) << "left larger than the screen";
}

// Worked cases for fitFrame. Over the bottom right edge, x becomes 1600 − 800 = 800 and y becomes
// 1000 − 600 = 400. Mostly off the screen, y is raised from −400 to 0 and x moves to 800. Too wide
// on the second screen, the width is cut to 1280 and x moves to that screen's left edge at 1600.
// When its screen is gone, the frame is centred on the primary at ((1600 − 800) / 2, (1000 − 600)
// / 2) = (400, 200).
TEST(ScreenFit, AWindowStaysWholeOnItsScreenOrComesToThePrimaryWhenItsScreenIsGone)
{
    const QRect primary(0, 0, 1600, 1000);
    const QRect second(1600, 0, 1280, 1024);
    const struct {
        const char* what;
        QRect frame;
        QList<QRect> areas;
        QRect fitted;
    } cases[] = {
        {"fits", QRect(100, 100, 800, 600), {primary}, QRect(100, 100, 800, 600)},
        {"first size at twice the scale", QRect(10, 10, 1280, 750), {QRect(0, 0, 800, 500)}, QRect(0, 0, 800, 500)},
        {"over the bottom right edge", QRect(1200, 700, 800, 600), {primary}, QRect(800, 400, 800, 600)},
        {"mostly off the screen", QRect(1500, -400, 800, 600), {primary}, QRect(800, 0, 800, 600)},
        {"too wide on the second screen", QRect(1700, 50, 1400, 700), {primary, second}, QRect(1600, 50, 1280, 700)},
        {"its screen is gone", QRect(2000, 100, 800, 600), {primary}, QRect(400, 200, 800, 600)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitFrame(c.frame, c.areas, primary), c.fitted) << c.what;
}
