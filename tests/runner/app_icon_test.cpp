/*
 * Checks the app icon. Every size from appIconSizes must have its own resource PNG and show the
 * brand colour at one sample point. After useAppIcon, the main window and a widget panel must both
 * carry that icon, and the desktop file name must be set.
 */
#include "app_icon.h"
#include "main_window.h"
#include "widgets/panel.h"
#include "widgets/widget_host.h"

#include "channel/messenger.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The brand's square shows in the middle of the picture's left quarter, clear of the lock.
QColor markColor(const QIcon& icon, int size)
{
    // Renders at device pixel ratio 1.0, so image pixels match `size`.
    const QImage picture = icon.pixmap(QSize(size, size), 1.0).toImage();
    // For size 48, this samples pixel (12, 24).
    return picture.pixelColor(size / 4, size / 2);
}

} // namespace

TEST(AppIcon, TheBrandMarkAtEveryFreedesktopSizeOnTheMainWindowAndAPanel)
{
    const QColor brand(0x27, 0x5c, 0x4b);
    for (const int size : appIconSizes()) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/pemberwick/icon/%1.png").arg(size)));
        EXPECT_EQ(markColor(appIcon(), size), brand);
    }

    // Called before the windows are built, so they pick up the icon.
    useAppIcon();
    MainWindow window;
    pw::channel::Messenger appSide;
    pw::channel::Messenger runnerSide;
    pw::channel::Messenger::pair(appSide, runnerSide);
    DesktopWidgets::WidgetHost host(runnerSide);
    DesktopWidgets::Panel panel(QStringLiteral("add"), host);
    // Both are checked at 48 px; SCOPED_TRACE names the widget's class in a failure.
    for (QWidget* shown : {static_cast<QWidget*>(&window), static_cast<QWidget*>(&panel)}) {
        SCOPED_TRACE(shown->metaObject()->className());
        EXPECT_EQ(markColor(shown->windowIcon(), 48), brand);
    }
    EXPECT_EQ(QGuiApplication::desktopFileName(), "pemberwick");
}
