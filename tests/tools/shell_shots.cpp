// Pictures of the shell's pages for a visual check: the lock page, the start-up error page and the workspace (empty;
// with lists, wide and narrow; the trash; 200 lists), in the theme and language of the "system" this program is
// started with.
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
#include <QToolButton>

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
        saved = saved && save(shell, out + QStringLiteral("/workspace-empty-") + suffix + QStringLiteral(".png"));
        ListRepository& repository = *shell.state().repository();
        const char* names[][2] = {{"Wocheneinkauf", "cart"}, {"Urlaub in Südtirol", "trip"}, {"Arbeit", "work"},
                                  {"Geschenkideen für die ganze Familie zu Weihnachten und Geburtstage", "gifts"},
                                  {"Garten", "garden"}, {"Bücher", "books"}, {"Renovierung Bad", "repair"}};
        const std::uint32_t colors[] = {0xFF276451, 0xFF8C4A2F, 0xFF3F5AA6, 0xFF7B4F9E, 0xFF276451, 0xFF8A6D1F, 0xFF3F5AA6};
        for (int i = 0; i < 7; ++i) {
            Json list = {{"name", names[i][0]}, {"description", ""}, {"icon", names[i][1]},
                         {"color", colors[i]}, {"position", i}};
            std::vector<Json> items;
            for (int n = 0; n < 3 + i; ++n)
                items.push_back({{"name", "Eintrag " + std::to_string(n + 1)}, {"done", n % 3 == 0}, {"position", n}});
            test::runTask(repository.create(list, items));
        }
        test::runTask(repository.personal("favorite", repository.lists()[1].id(), {{"favorite", true}}));
        test::runTask(repository.listAction("list_delete", repository.lists()[4].id()));
        test::runTask(repository.itemAction("item_delete", repository.lists()[0].id(), repository.lists()[0].items[1].id()));
        const std::string selected = repository.lists()[0].id();
        shell.state().router().go(QStringLiteral("/list/") + QString::fromStdString(selected));
        saved = saved && save(shell, out + QStringLiteral("/workspace-lists-") + suffix + QStringLiteral(".png"));
        shell.state().router().go(QStringLiteral("/trash"));
        saved = saved && save(shell, out + QStringLiteral("/workspace-trash-") + suffix + QStringLiteral(".png"));
        shell.state().router().go(QStringLiteral("/"));
        shell.window->resize(600, 720);
        saved = saved && save(shell, out + QStringLiteral("/workspace-narrow-") + suffix + QStringLiteral(".png"));
        shell.state().router().go(QStringLiteral("/list/") + QString::fromStdString(selected));
        saved = saved && save(shell, out + QStringLiteral("/workspace-narrow-detail-") + suffix + QStringLiteral(".png"));
        shell.state().router().go(QStringLiteral("/"));
        if (auto* menu = shell.window->findChild<QToolButton*>(QStringLiteral("openNavigation")))
            menu->click();
        saved = saved && save(shell, out + QStringLiteral("/workspace-drawer-") + suffix + QStringLiteral(".png"));
        shell.window->resize(1280, 720);
        for (int i = 0; i < 200; ++i)
            test::runTask(repository.create({{"name", "Liste " + std::to_string(i)}, {"position", 10 + i}}));
        saved = saved && save(shell, out + QStringLiteral("/workspace-200-") + suffix + QStringLiteral(".png"));
    }
    return saved ? 0 : 1;
}
