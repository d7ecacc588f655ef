// Pictures of the shell's pages for a visual check: the lock page, the start-up error page and the workspace (empty;
// with lists, wide and narrow; the trash; 200 lists), in the theme and language of the "system" this program is
// started with.
//   LANG=de_DE.UTF-8 shell_shots [--dark] OUT_DIR
// --dark gives the application a dark palette, as a desktop in dark mode would. Run it on a real display (Xvfb).
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/common/base64.h"
#include "core/home_widgets/home_widgets.h"
#include "core/security/secret_bytes.h"
#include "features/auth/auth_screen.h"
#include "features/home_widgets/widget_flow.h"
#include "main/lock_page.h"
#include "main/startup_error_page.h"
#include "shell/shell_fixture.h"
#include "support/run_task.h"
#include "widgets/panel.h"
#include "widgets/widget_host.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace pw;

namespace {

// Waits 300 ms so the window can repaint after a resize or page change, then grabs the main window
// alone, which is why dialogs and panels are pictured separately. Returns false when the file
// cannot be written.
bool save(test::Shell& shell, const QString& path)
{
    QTest::qWait(300); // let the window settle on the display
    const QPixmap picture = shell.window->grab();
    return picture.save(path);
}

// The dialog `name` once it opened, closed again after the picture.
bool saveDialog(QWidget& window, const char* name, const QString& path)
{
    // Set by the wait's predicate, which polls for up to 3 s for a visible child dialog with that
    // object name; a dialog that never shows makes the picture count as failed.
    QDialog* dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = window.findChild<QDialog*>(name)) && dialog->isVisible(); }, 3000))
        return false;
    QTest::qWait(300);
    const bool saved = dialog->grab().save(path);
    // Rejected so that the next step does not run with the dialog still open; the 50 ms wait lets
    // it close.
    dialog->reject();
    QTest::qWait(50);
    return saved;
}

// The main window with the panels over it, each at its place on the screen. Built from the windows' own pictures:
// reading the screen back from an X server without a compositor gives black for every window but the first.
QPixmap desktop(QWidget& window, const std::vector<QWidget*>& panels)
{
    // Each visible panel's own picture is painted at its offset from the window's top-left corner:
    // a panel at (900, 100) over a window at (0, 0) lands at (900, 100). Panels that are missing
    // or hidden are left out.
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    for (QWidget* panel : panels) {
        if (panel && panel->isVisible())
            painter.drawPixmap(panel->geometry().topLeft() - window.geometry().topLeft(), panel->grab());
    }
    return picture;
}

} // namespace

// Each scene runs in its own Shell inside a block, so it starts fresh and is torn down before the
// next one. The exit status is 2 on wrong usage, 1 when any picture failed and 0 otherwise.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const bool dark = arguments.contains(QStringLiteral("--dark"));
    // Read before the size check. With no arguments, last() is the program's own name, which the
    // size check then catches.
    const QString out = arguments.last();
    if (arguments.size() < 2 || out.startsWith(QStringLiteral("--"))) {
        std::fputs("usage: shell_shots [--dark] OUT_DIR\n", stderr);
        return 2;
    }
    // Only the window background and its text colour change; the rest of the palette stays as the
    // platform set it.
    if (dark) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        palette.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(palette);
    }
    QDir().mkpath(out);
    // File names end in the theme and the system locale, for example dark-de_DE when started with
    // --dark and LANG=de_DE.UTF-8.
    const QString suffix = (dark ? QStringLiteral("dark-") : QStringLiteral("light-")) + QLocale::system().name();

    // Combined with && throughout, so after the first failed picture every later save is skipped,
    // though the scenes still run.
    bool saved = true;
    {
        test::Shell shell;
        // Verification is set as supported before start. The workspace is then locked directly,
        // and the picture is taken only if the shell shows a LockPage.
        shell.verification.supported = true;
        shell.start();
        shell.window->resize(1280, 720);
        shell.settlesOn(VisibleState::workspace);
        test::runTask(shell.state().lock());
        saved = shell.page<LockPage>() && save(shell, out + QStringLiteral("/lock-") + suffix + QStringLiteral(".png"));
    }
    {
        test::Shell shell;
        // A failing store makes start-up settle on the failed state, and the picture needs its
        // page to be a StartupErrorPage.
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
        // Pairs of name and icon, the fourth with a long name; colours go with the lists by index.
        const char* names[][2] = { { "Wocheneinkauf", "cart" }, { "Urlaub in Südtirol", "trip" }, { "Arbeit", "work" },
            { "Geschenkideen für die ganze Familie zu Weihnachten und Geburtstage", "gifts" }, { "Garten", "garden" },
            { "Bücher", "books" }, { "Renovierung Bad", "repair" } };
        const std::uint32_t colors[]
            = { 0xFF276451, 0xFF8C4A2F, 0xFF3F5AA6, 0xFF7B4F9E, 0xFF276451, 0xFF8A6D1F, 0xFF3F5AA6 };
        for (int i = 0; i < 7; ++i) {
            Json list = { { "name", names[i][0] }, { "description", "" }, { "icon", names[i][1] },
                { "color", colors[i] }, { "position", i } };
            std::vector<Json> items;
            // List i gets 3 + i items, 3 for the first and 9 for the last, and every third item is
            // done (entries 1, 4 and 7).
            for (int n = 0; n < 3 + i; ++n)
                items.push_back(
                    { { "name", "Eintrag " + std::to_string(n + 1) }, { "done", n % 3 == 0 }, { "position", n } });
            test::runTask(repository.create(list, items));
        }
        // Marks the second list as a favourite, trashes the fifth and trashes the second item of
        // the first, so the lists, trash and item views each have something to show. The indices
        // follow the order lists() has at each call.
        test::runTask(repository.personal("favorite", repository.lists()[1].id(), { { "favorite", true } }));
        test::runTask(repository.listAction("list_delete", repository.lists()[4].id()));
        test::runTask(
            repository.itemAction("item_delete", repository.lists()[0].id(), repository.lists()[0].items[1].id()));
        // Kept as an id so the same list can be opened again later in the narrow layout.
        const std::string selected = repository.lists()[0].id();
        shell.state().router().go(QStringLiteral("/list/") + QString::fromStdString(selected));
        saved = saved && save(shell, out + QStringLiteral("/workspace-lists-") + suffix + QStringLiteral(".png"));
        shell.state().router().go(QStringLiteral("/trash"));
        saved = saved && save(shell, out + QStringLiteral("/workspace-trash-") + suffix + QStringLiteral(".png"));
        shell.state().router().go(QStringLiteral("/archive"));
        // Taken before any list is archived, so the archive page is still empty here.
        saved = saved && save(shell, out + QStringLiteral("/workspace-archive-empty-") + suffix + QStringLiteral(".png"));
        // A search in My lists finds an archived list too.
        const std::string archived = repository.lists()[3].id();
        // Archived only for the search picture, which types e into the main page's search field,
        // and unarchived again right after.
        test::runTask(repository.listAction("list_archive", archived, { { "archived", true } }));
        shell.state().router().go(QStringLiteral("/"));
        if (auto* search = shell.window->findChild<QLineEdit*>(QStringLiteral("search")))
            search->setText(QStringLiteral("e"));
        saved = saved && save(shell, out + QStringLiteral("/workspace-search-archived-") + suffix + QStringLiteral(".png"));
        if (auto* search = shell.window->findChild<QLineEdit*>(QStringLiteral("search")))
            search->clear();
        test::runTask(repository.listAction("list_archive", archived, { { "archived", false } }));
        shell.state().router().go(QStringLiteral("/settings"));
        saved = saved && save(shell, out + QStringLiteral("/settings-local-") + suffix + QStringLiteral(".png"));

        // The list detail: five items of every kind, the completed section closed and open, an empty list, the editors.
        test::runTask(repository.create({ { "name", "Wochenmarkt" }, { "icon", "groceries" }, { "color", 0xFFA25827u },
                                            { "description", "Samstag früh, vor dem Regen" } },
            { { { "name", "Äpfel" }, { "quantity", 6 }, { "position", 0 } },
                { { "name", "Bergkäse vom Stand am Brunnen, nicht der junge" }, { "priority", "urgent" },
                    { "note", "200 g" }, { "position", 1 } },
                { { "name", "Eier" }, { "quantity", 1.5 }, { "priority", "important" }, { "position", 2 } },
                { { "name", "Brot" }, { "done", true }, { "position", 3 } },
                { { "name", "Blumen" }, { "done", true }, { "position", 4 } } }));
        // The new list is looked up by name rather than by index.
        const std::string market
            = std::find_if(repository.lists().begin(), repository.lists().end(), [](const ListViewData& l) {
                  return l.list->value("name", "") == "Wochenmarkt";
              })->id();
        shell.state().router().go(QStringLiteral("/list/") + QString::fromStdString(market));
        saved = saved && save(shell, out + QStringLiteral("/detail-closed-") + suffix + QStringLiteral(".png"));
        // Each click is guarded by a lookup, so a missing control only leaves that picture showing
        // the page as it was.
        if (auto* toggle = shell.window->findChild<QPushButton*>(QStringLiteral("completedToggle")))
            toggle->click();
        saved = saved && save(shell, out + QStringLiteral("/detail-open-") + suffix + QStringLiteral(".png"));
        // The fab is expected to open the entry editor, which saveDialog waits for, pictures and
        // closes.
        if (auto* fab = shell.window->findChild<QPushButton*>(QStringLiteral("fab")))
            fab->click();
        saved = saved
            && saveDialog(
                *shell.window, "entryEditor", out + QStringLiteral("/entry-editor-") + suffix + QStringLiteral(".png"));
        // The edit action of the list's actions menu is triggered without showing the menu.
        if (auto* actions = shell.window->findChild<QToolButton*>(QStringLiteral("listActions")))
            actions->menu()->findChild<QAction*>(QStringLiteral("edit"))->trigger();
        saved = saved
            && saveDialog(
                *shell.window, "listEditor", out + QStringLiteral("/list-editor-") + suffix + QStringLiteral(".png"));
        test::runTask(repository.create({ { "name", "Leer" } }));
        const std::string empty
            = std::find_if(repository.lists().begin(), repository.lists().end(), [](const ListViewData& l) {
                  return l.list->value("name", "") == "Leer";
              })->id();
        shell.state().router().go(QStringLiteral("/list/") + QString::fromStdString(empty));
        saved = saved && save(shell, out + QStringLiteral("/detail-empty-") + suffix + QStringLiteral(".png"));
        shell.state().router().go(QStringLiteral("/"));
        // 600 px wide for the narrow layout; the window goes back to 1280 px before the 200 lists
        // are added.
        shell.window->resize(600, 720);
        saved = saved && save(shell, out + QStringLiteral("/workspace-narrow-") + suffix + QStringLiteral(".png"));
        shell.state().router().go(QStringLiteral("/list/") + QString::fromStdString(selected));
        saved
            = saved && save(shell, out + QStringLiteral("/workspace-narrow-detail-") + suffix + QStringLiteral(".png"));
        shell.state().router().go(QStringLiteral("/"));
        if (auto* menu = shell.window->findChild<QToolButton*>(QStringLiteral("openNavigation")))
            menu->click();
        saved = saved && save(shell, out + QStringLiteral("/workspace-drawer-") + suffix + QStringLiteral(".png"));
        shell.window->resize(1280, 720);
        // Positions start at 10 so the 200 lists come after the seven seeded at positions 0 to 6.
        for (int i = 0; i < 200; ++i)
            test::runTask(repository.create({ { "name", "Liste " + std::to_string(i) }, { "position", 10 + i } }));
        saved = saved && save(shell, out + QStringLiteral("/workspace-200-") + suffix + QStringLiteral(".png"));
    }
    {
        // The sign-in forms and the vault screens, over a stand-in of the backend.
        test::Shell shell;
        bool hasVault = false;
        shell.server = std::make_unique<test::FakeBackendServer>();
        // Every token request gets the same session for one user. A pw_vault read returns a vault
        // only once hasVault is set, and every other request gets 200 with null JSON.
        shell.server->handler = [&hasVault](const test::FakeRequest& request) {
            if (request.path() == QStringLiteral("/auth/v1/token"))
                return test::FakeAnswer::json(
                    200, test::authSession("a", "r", "7c9e6679-7425-40de-944b-e07fc1f90ae7", "ada@example.org"));
            if (request.path() == QStringLiteral("/rest/v1/rpc/pw_vault") && hasVault
                && request.json().value("p_action", "") == "read")
                return test::FakeAnswer::json(
                    200, Json { { "envelope", Json::object() }, { "public_keys", Json::object() } });
            return test::FakeAnswer::json(200, Json());
        };
        shell.start();
        shell.window->resize(1280, 800);
        shell.settlesOn(VisibleState::signedOut);
        auto* auth = shell.page<AuthScreen>();
        const char* modes[] = { "sign-in", "sign-up", "confirm", "reset", "change-password" };
        // Steps through the first five modes by their numeric value and names each picture from
        // modes; only confirm (2) gets a message. The loop does not run when the signed-out page
        // is not an AuthScreen.
        for (int mode = 0; mode < 5 && auth; ++mode) {
            auth->change(static_cast<AuthScreen::Mode>(mode),
                mode == 2 ? QStringLiteral("Öffne den Bestätigungslink in deiner neuesten E-Mail auf diesem Gerät.")
                          : QString());
            saved = saved
                && save(shell,
                    out + QStringLiteral("/auth-") + QLatin1String(modes[mode]) + QLatin1Char('-') + suffix
                        + QStringLiteral(".png"));
        }
        // With no vault on the server, the first sign-in settles on the vault set-up screen.
        test::runTask(shell.state().client()->auth().signIn(QStringLiteral("ada@example.org"), QStringLiteral("pw")));
        shell.settlesOn(VisibleState::vault);
        saved = saved && save(shell, out + QStringLiteral("/vault-set-up-") + suffix + QStringLiteral(".png"));
        if (auto* create = shell.window->findChild<QPushButton*>(QStringLiteral("createWords")))
            create->click();
        // The warning is pictured and accepted so that the words dialog can follow; without a
        // warning the words dialog is still waited for.
        if (QDialog* warning = shell.window->findChild<QDialog*>(QStringLiteral("confirmDialog"))) {
            QTest::qWait(300);
            saved = saved
                && warning->grab().save(out + QStringLiteral("/vault-warning-") + suffix + QStringLiteral(".png"));
            warning->accept();
        }
        saved = saved
            && saveDialog(
                *shell.window, "wordsDialog", out + QStringLiteral("/vault-words-") + suffix + QStringLiteral(".png"));
        test::runTask(shell.state().client()->auth().signOut());
        shell.settlesOn(VisibleState::signedOut);
        // Set after signing out, so the second sign-in reads a vault and shows the unlock screen
        // instead of set-up.
        hasVault = true;
        test::runTask(shell.state().client()->auth().signIn(QStringLiteral("ada@example.org"), QStringLiteral("pw")));
        shell.settlesOn(VisibleState::vault);
        saved = saved && save(shell, out + QStringLiteral("/vault-unlock-") + suffix + QStringLiteral(".png"));
        if (auto* pair = shell.window->findChild<QPushButton*>(QStringLiteral("pair")))
            pair->click();
        // Waits, within QTest::qWaitFor's default limit, for the pairing QR widget to appear
        // before the picture is taken.
        saved = saved && QTest::qWaitFor([&] {
            return shell.window->findChild<QWidget*>(QStringLiteral("pairingQr")) != nullptr;
        });
        if (auto* manual = shell.window->findChild<QPushButton*>(QStringLiteral("manualTransferHeader")))
            manual->click();
        saved = saved && save(shell, out + QStringLiteral("/vault-waiting-") + suffix + QStringLiteral(".png"));
        // The settings of a signed-in account with its vault open here.
        test::runTask(shell.state().client()->auth().signOut());
        shell.settlesOn(VisibleState::signedOut);
        // With a random 32-byte key stored under this name, the third sign-in is expected to
        // settle on the workspace rather than on the vault screens.
        test::runTask(shell.store.write(QStringLiteral("master.7c9e6679-7425-40de-944b-e07fc1f90ae7"),
            base64EncodeSecret(SecretBytes::random(32).view())));
        test::runTask(shell.state().client()->auth().signIn(QStringLiteral("ada@example.org"), QStringLiteral("pw")));
        shell.settlesOn(VisibleState::workspace);
        shell.state().router().go(QStringLiteral("/settings"));
        saved = saved && save(shell, out + QStringLiteral("/settings-signed-in-") + suffix + QStringLiteral(".png"));
        if (auto* code = shell.window->findChild<QPushButton*>(QStringLiteral("mySafetyCode")))
            code->click();
        saved = saved
            && saveDialog(*shell.window, "ownSafetyCodeDialog",
                out + QStringLiteral("/settings-safety-code-") + suffix + QStringLiteral(".png"));
    }
    {
        // The desktop panels over the main window: full, empty, waiting for a write, after a refused write.
        channel::Messenger appSide, runnerSide;
        // The two messengers are joined, so the shell started on the app side reaches the widget
        // host on the runner side, which shows the desktop panels.
        channel::Messenger::pair(appSide, runnerSide);
        DesktopWidgets::WidgetHost host(runnerSide);
        test::Shell shell;
        shell.start(&appSide);
        shell.window->resize(1280, 720);
        // Placed at the origin so the window and panel positions line up when desktop composes
        // them.
        shell.window->move(0, 0);
        shell.settlesOn(VisibleState::workspace);
        ListRepository& repository = *shell.state().repository();
        std::vector<Json> items;
        const char* names[] = { "Äpfel", "Bergkäse vom Stand am Brunnen, nicht der junge", "Eier", "Brot", "Blumen",
            "Kaffee", "Milch", "Salz" };
        // Eight items, with the fourth done and, just below, the third given a quantity of 10.
        for (int i = 0; i < 8; ++i)
            items.push_back({ { "name", names[i] }, { "position", i }, { "done", i == 3 } });
        items[2]["quantity"] = 10;
        test::runTask(repository.create({ { "name", "Wochenmarkt am Samstag" } }, items));
        test::runTask(repository.create({ { "name", "Leer" } }, {}));
        const std::string market = repository.lists()[0].id();
        const std::string empty = repository.lists()[1].id();
        shell.state().router().go(QStringLiteral("/list/") + QString::fromStdString(market));
        // The panel texts are picked in German or English from the system language; add chooses
        // the quick add title over the checklist one.
        const bool german = QLocale::system().language() == QLocale::German;
        const auto texts = [german](bool add) {
            return QVariantMap { { QStringLiteral("title"),
                                     add ? (german ? QStringLiteral("Schnelleintrag") : QStringLiteral("Quick add"))
                                         : (german ? QStringLiteral("Checkliste") : QStringLiteral("Checklist")) },
                { QStringLiteral("label"), german ? QStringLiteral("Bezeichnung") : QStringLiteral("Name") },
                { QStringLiteral("save"), german ? QStringLiteral("Hinzufügen") : QStringLiteral("Add") },
                { QStringLiteral("unavailable"),
                    german ? QStringLiteral("Liste nicht verfügbar") : QStringLiteral("List unavailable") },
                { QStringLiteral("empty"), german ? QStringLiteral("Keine Einträge") : QStringLiteral("No items") },
                { QStringLiteral("error"),
                    german ? QStringLiteral("Änderung fehlgeschlagen") : QStringLiteral("Could not save change") } };
        };
        // Composes the window with both panels and saves it as panels-<state>-<suffix>.png; a
        // panel that is not shown yet is left out.
        const auto screen = [&](const char* state) {
            QTest::qWait(300);
            const QPixmap picture
                = desktop(*shell.window, { host.panel(QStringLiteral("add")), host.panel(QStringLiteral("check")) });
            saved = saved
                && picture.save(out + QStringLiteral("/panels-") + QLatin1String(state) + QLatin1Char('-') + suffix
                    + QStringLiteral(".png"));
        };
        // As from the list's menu, with its pop-up: asked first, then shown.
        if (auto* actions = shell.window->findChild<QToolButton*>(QStringLiteral("listActions"))) {
            // showMenu runs the menu until it closes, so the steps that pick the entry and close
            // it are queued on timers first: at 300 ms the widget-check entry is triggered and the
            // menu hidden, and at 900 ms the confirmation is accepted.
            QTimer::singleShot(300, [actions] {
                if (QAction* entry = actions->menu()->findChild<QAction*>(QStringLiteral("widget-check")))
                    entry->trigger();
                actions->menu()->hide();
            });
            QTimer::singleShot(900, [&shell] {
                if (auto* ask = shell.window->findChild<QDialog*>(QStringLiteral("confirmDialog")))
                    ask->accept();
            });
            actions->showMenu();
            // The check panel must appear within 3 s for the run to count as saved.
            saved = saved && QTest::qWaitFor([&host] { return host.panel(QStringLiteral("check")) != nullptr; }, 3000);
        }
        // The add panel is set up directly, for the same list.
        test::runTask(shell.state().homeWidgets().configure(HomeWidget::add, market, texts(true)));
        screen("full");
        DesktopWidgets::Panel* check = host.panel(QStringLiteral("check"));
        DesktopWidgets::Panel* add = host.panel(QStringLiteral("add"));
        if (check && add) {
            // Toggling row 0 starts a write, and the grab right after catches the panel while it
            // is busy.
            check->toggleRow(0); // the picture is taken while the write waits
            const QPixmap busy = desktop(*shell.window, { add, check });
            saved = saved && busy.save(out + QStringLiteral("/panels-busy-") + suffix + QStringLiteral(".png"));
            saved = saved && QTest::qWaitFor([&] { return !check->busy(); });
            // A 151-character entry is submitted and awaited, so the next picture shows the panel
            // after its write was refused.
            add->findChild<QLineEdit*>(QStringLiteral("panelText"))->setText(QString(151, QLatin1Char('x')));
            add->submitText();
            saved = saved && QTest::qWaitFor([&] { return !add->busy(); });
            screen("error");
        }
        // The check panel is pointed at the empty list for the last panel picture.
        test::runTask(shell.state().homeWidgets().configure(HomeWidget::check, empty, texts(false)));
        screen("empty");
    }
    {
        // A start with the other theme stored in the account's preferences, as the user left it last time.
        test::Shell shell;
        shell.start();
        shell.settlesOn(VisibleState::workspace);
        // Stores the theme opposite to the palette the program runs with, then restarts the shell
        // so the settings page shows the theme loaded from the preferences.
        test::runTask(shell.state().repository()->setPreference("theme", dark ? "light" : "dark"));
        shell.stop();
        shell.start();
        shell.window->resize(1280, 720);
        shell.settlesOn(VisibleState::workspace);
        shell.state().router().go(QStringLiteral("/settings"));
        saved = saved
            && save(shell, out + QStringLiteral("/restart-with-stored-theme-") + suffix + QStringLiteral(".png"));
    }
    return saved ? 0 : 1;
}
