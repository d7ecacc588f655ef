// Pictures of the shell's account-frame pages for a visual check: the lock page and the start-up error page, in the
// theme and language of the "system" this program is started with.
//   LANG=de_DE.UTF-8 shell_shots [--dark] OUT_DIR
// --dark gives the application a dark palette, as a desktop in dark mode would. Run it on a real display (Xvfb).
#include "main/lock_page.h"
#include "main/startup_error_page.h"
#include "shell/shell_fixture.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QScreen>

#include <cstdio>

using namespace pw;

namespace {

bool save(test::Shell& shell, const QString& path)
{
    QTest::qWait(300); // let the window settle on the display
    const QPixmap picture = shell.window->grab();
    return picture.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const bool dark = arguments.contains(QStringLiteral("--dark"));
    const QString out = arguments.last();
    if (arguments.size() < 2 || out.startsWith(QStringLiteral("--"))) {
        std::fputs("usage: shell_shots [--dark] OUT_DIR\n", stderr);
        return 2;
    }
    if (dark) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        palette.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(palette);
    }
    QDir().mkpath(out);
    const QString suffix = (dark ? QStringLiteral("dark-") : QStringLiteral("light-")) + QLocale::system().name();

    bool saved = true;
    {
        test::Shell shell;
        shell.verification.supported = true;
        shell.start();
        shell.window->resize(1280, 720);
        shell.settlesOn(VisibleState::workspace);
        test::runTask(shell.state()._lock());
        saved = shell.page<LockPage>() && save(shell, out + QStringLiteral("/lock-") + suffix + QStringLiteral(".png"));
    }
    {
        test::Shell shell;
        shell.storeFails = true;
        shell.start();
        shell.window->resize(1280, 720);
        shell.settlesOn(VisibleState::failed);
        saved = saved && shell.page<StartupErrorPage>()
                && save(shell, out + QStringLiteral("/startup-error-") + suffix + QStringLiteral(".png"));
    }
    {
        test::Shell shell;
        shell.start();
        shell.window->resize(1280, 720);
        shell.settlesOn(VisibleState::workspace);
        saved = saved && save(shell, out + QStringLiteral("/workspace-") + suffix + QStringLiteral(".png"));
    }
    return saved ? 0 : 1;
}
