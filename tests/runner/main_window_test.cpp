#include "main_window.h"

#include <QSignalSpy>
#include <QTest>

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
