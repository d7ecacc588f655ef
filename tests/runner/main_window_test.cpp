#include "main_window.h"

#include <QSignalSpy>

#include <QTest>
#include <functional>

#include <gtest/gtest.h>

TEST(MainWindow, ThePlatformsQuitKeyClosesItTheNormalWay)
{
    MainWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy closed(&window, &MainWindow::closed);
    QTest::keyClick(window.view(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closed.count(), 1) << "Ctrl+Q did not close the window";
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindow, GoingAwayByAnyPathIsReportedOnce)
{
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
    minimised.showMinimized();
    QTest::qWait(20);
    EXPECT_EQ(closed.count(), 0) << "minimising is not going away";
}
