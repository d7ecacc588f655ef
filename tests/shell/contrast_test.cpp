// Every page and dialog of the shell, in light and dark, with the theme set before the start and switched while
// running: every text and icon keeps the contrast it needs against what it is drawn on. New screens join the walk.
#include "contrast_check.h"
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/common/base64.h"
#include "core/security/secret_bytes.h"
#include "features/auth/auth_screen.h"
#include "features/auth/vault_screen.h"
#include "features/lists/list_editor.h"
#include "features/lists/list_mark.h"
#include "main/lock_page.h"
#include "main/startup_error_page.h"
#include "shell/overview_tiles.h"
#include "shell_fixture.h"
#include "support/run_task.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::FakeAnswer;
using pw::test::FakeRequest;
using pw::test::runTask;
using pw::test::Shell;

namespace {

// The desktop's own brightness, as a system in dark mode gives it to every program.
class SystemBrightness {
public:
    // The constructor applies the requested brightness at once, and original_ is filled by its
    // initializer before that, so set() always starts from the palette the application had when
    // this object was made.
    explicit SystemBrightness(bool dark) { set(dark); }
    // Putting the captured palette back keeps one test's brightness from reaching the next test in
    // the same process.
    ~SystemBrightness() { QApplication::setPalette(original_); }
    void set(bool dark)
    {
        // Each call starts again from the original palette, so set(false) after set(true) undoes
        // the dark colours: the light case only reapplies the untouched palette.
        QPalette palette = original_;
        if (dark) {
            // Only the window background and its text change; every other palette role keeps the
            // original value.
            palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
            palette.setColor(QPalette::WindowText, Qt::white);
        }
        QApplication::setPalette(palette);
    }

private:
    QPalette original_ = QApplication::palette();
};

// These words label each instance of the parameterised suite, mark each check's message, and are
// stored as the theme preference in one test.
const char* themeName(bool dark)
{
    return dark ? "dark" : "light";
}

// The parameter is true for a dark system and false for a light one, so every test below runs once
// in each.
class ContrastTest : public ::testing::TestWithParam<bool> {
protected:
    // Each test gets a fresh shell from newShell before its body runs; tests that reuse it call
    // start() again after stop().
    std::unique_ptr<Shell> shell = newShell();

    // Local mode locks only where the system can check its user: here it can, so the lock page is reachable.
    static std::unique_ptr<Shell> newShell()
    {
        auto made = std::make_unique<Shell>();
        made->verification.supported = true;
        return made;
    }

    void expectReadable(const QString& where)
    {
        // The short wait lets posted layout and paint events run, so the picture that is measured
        // is the one the user would see.
        QTest::qWait(20); // layouts settle
        // Only the main window is passed; by the check's contract its open dialogs are measured
        // with it.
        const QStringList faults = test::lowContrast(shell->window.get());
        // On failure the message gives the label, then each low-contrast entry on its own indented
        // line.
        EXPECT_TRUE(faults.isEmpty()) << where.toStdString() << ":\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
    }

    void expectDialogReadable(const char* name, const QString& where)
    {
        // The assignment inside the lambda leaves the found dialog in this pointer for the
        // centring check and the reject below.
        QDialog* dialog = nullptr;
        // ASSERT_TRUE in a void helper returns only from this helper, not from the whole test, so
        // the walk that called it goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return (dialog = shell->window->findChild<QDialog*>(name)) && dialog->isVisible();
        })) << name;
        expectReadable(where);
        // Dialogs open in the middle of the window they belong to.
        const QPoint offset = dialog->frameGeometry().center() - shell->window->frameGeometry().center();
        // Two pixels of summed horizontal and vertical distance allow for the rounding of odd
        // sizes.
        EXPECT_LE(offset.manhattanLength(), 2)
            << where.toStdString() << ": off by " << offset.x() << ", " << offset.y();
        // Rejecting closes the dialog, so the next step measures the page without it; the wait
        // gives it time to go.
        dialog->reject();
        QTest::qWait(20);
    }

    // Lists of every kind of row, so the pages show all they can.
    void fill()
    {
        ListRepository& repository = *shell->state().repository();
        // The first list has a row with a quantity, an urgent one with a note, an important one
        // and a done one, so every row style gets drawn.
        runTask(repository.create({ { "name", "Wochenmarkt" }, { "icon", "groceries" }, { "color", 0xFFA25827u },
                                      { "description", "Samstag früh" } },
            { { { "name", "Äpfel" }, { "quantity", 6 }, { "position", 0 } },
                { { "name", "Bergkäse" }, { "priority", "urgent" }, { "note", "200 g" }, { "position", 1 } },
                { { "name", "Eier" }, { "priority", "important" }, { "position", 2 } },
                { { "name", "Brot" }, { "done", true }, { "position", 3 } } }));
        runTask(repository.create({ { "name", "Urlaub" }, { "icon", "trip" }, { "color", 0xFF3F5AA6u } }, {}));
        // Marks the list at index 1 as a favourite through personal data, so the overview also
        // shows a favourite row.
        runTask(repository.personal("favorite", repository.lists()[1].id(), { { "favorite", true } }));
        runTask(repository.create({ { "name", "Alt" } }, {}));
        // The list at index 2 goes to the trash through list_delete, so the trash page has an
        // entry to draw.
        runTask(repository.listAction("list_delete", repository.lists()[2].id()));
    }

    void walkWorkspace(const QString& label)
    {
        ListRepository& repository = *shell->state().repository();
        // The detail page opens the list at index 0 in the repository's order.
        const std::string market = repository.lists()[0].id();
        shell->state().router().go(QStringLiteral("/"));
        expectReadable(label + QStringLiteral(" overview"));
        shell->state().router().go(QStringLiteral("/list/") + QString::fromStdString(market));
        // Opening the completed section puts the done rows into the measured picture. Each widget
        // lookup is guarded, so a missing widget skips only that step.
        if (auto* toggle = shell->window->findChild<QPushButton*>(QStringLiteral("completedToggle")))
            toggle->click();
        expectReadable(label + QStringLiteral(" detail"));
        if (auto* fab = shell->window->findChild<QPushButton*>(QStringLiteral("fab")))
            fab->click();
        // The floating button's click opens the item editor, which is measured and then closed
        // here.
        expectDialogReadable("entryEditor", label + QStringLiteral(" item editor"));
        // The edit action is reached through the menu of the list actions button and opens the
        // list editor.
        if (auto* actions = shell->window->findChild<QToolButton*>(QStringLiteral("listActions")))
            actions->menu()->findChild<QAction*>(QStringLiteral("edit"))->trigger();
        expectDialogReadable("listEditor", label + QStringLiteral(" list editor"));
        shell->state().router().go(QStringLiteral("/trash"));
        expectReadable(label + QStringLiteral(" trash"));
        shell->state().router().go(QStringLiteral("/settings"));
        expectReadable(label + QStringLiteral(" settings"));
        // At 600 pixels wide the walk opens the navigation drawer through openNavigation; the
        // width goes back to 900 afterwards so later walks start wide.
        shell->window->resize(600, 640);
        shell->state().router().go(QStringLiteral("/"));
        if (auto* menu = shell->window->findChild<QToolButton*>(QStringLiteral("openNavigation")))
            menu->click();
        expectReadable(label + QStringLiteral(" narrow with the drawer open"));
        shell->window->resize(900, 640);
    }

    // The account id the fake token answer carries; the locked-account test stores its master key
    // under this id.
    static constexpr const char* userId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

    // A backend with one account, whose vault exists or not.
    void useBackend(bool withVault)
    {
        // walkLock tells a backend shell from a local one by whether shell->server is set.
        shell->server = std::make_unique<test::FakeBackendServer>();
        shell->server->handler = [withVault](const FakeRequest& request) {
            const QString path = request.path();
            // Every token request succeeds with the same session, so signIn works with any
            // password.
            if (path == QStringLiteral("/auth/v1/token"))
                return FakeAnswer::json(200, test::authSession("a", "r", userId, "a@b.org"));
            // pw_vault answers with an empty envelope only when withVault is set; otherwise the
            // request falls through to the empty answer at the end.
            if (path == QStringLiteral("/rest/v1/rpc/pw_vault") && withVault)
                return FakeAnswer::json(
                    200, Json { { "envelope", Json::object() }, { "public_keys", Json::object() }, { "revision", 1 } });
            // The snapshot has revision 1 and no lists, items, personal entries or invitations.
            if (path == QStringLiteral("/rest/v1/rpc/pw_snapshot"))
                return FakeAnswer::json(200,
                    Json { { "revision", 1 }, { "lists", Json::array() }, { "items", Json::array() },
                        { "personal", Json::array() }, { "invitations", Json::array() } });
            // Every other path gets status 200 with an empty JSON value.
            return FakeAnswer::json(200, Json());
        };
    }
    void signIn()
    {
        runTask(shell->state().client()->auth().signIn(QStringLiteral("a@b.org"), QStringLiteral("password")));
    }

    void walkLock(const QString& label)
    {
        // Locks through the app state, then requires the lock page to be the one shown.
        runTask(shell->state().lock());
        ASSERT_NE(shell->page<LockPage>(), nullptr);
        expectReadable(label + QStringLiteral(" lock page"));
        if (!shell->server)
            return; // local mode asks for nothing
        // With a backend, pressing unlock asks for the account password in askTextDialog, which is
        // measured and then rejected.
        QTest::mouseClick(shell->page<LockPage>()->findChild<QPushButton*>(QStringLiteral("unlock")), Qt::LeftButton);
        expectDialogReadable("askTextDialog", label + QStringLiteral(" password prompt"));
    }
};

} // namespace

TEST_P(ContrastTest, LocalPagesWithTheSystemsThemeAndAfterItChanges)
{
    const bool dark = GetParam();
    SystemBrightness system(dark);
    // (no comment; an existing comment covers this line)
    shell->showWhenReady = true; // as the desktop runner shows its window
    shell->start();
    ASSERT_TRUE(shell->settlesOn(VisibleState::workspace));
    fill();
    walkWorkspace(QString::fromLatin1(themeName(dark)));
    // Changing the application palette while the shell runs is the live theme change the second
    // walk checks.
    system.set(!dark);
    walkWorkspace(QStringLiteral("switched to ") + QString::fromLatin1(themeName(!dark)));
    walkLock(QStringLiteral("switched to ") + QString::fromLatin1(themeName(!dark)));
}

TEST_P(ContrastTest, AStartWithTheThemeStoredAndAfterTheUserChangesIt)
{
    const bool dark = GetParam();
    SystemBrightness system(!dark); // the stored choice differs from the system's
    shell->start();
    ASSERT_TRUE(shell->settlesOn(VisibleState::workspace));
    fill();
    // The theme preference is stored and the shell restarted, so at the second start the stored
    // choice and not the system decides the colours. Verification and showWhenReady are set again
    // before that start.
    runTask(shell->state().repository()->setPreference("theme", themeName(dark)));
    shell->stop();
    shell->verification.supported = true;
    shell->showWhenReady = true;
    shell->start();
    ASSERT_TRUE(shell->settlesOn(VisibleState::workspace));
    walkWorkspace(QStringLiteral("stored ") + QString::fromLatin1(themeName(dark)));
    // Changing the preference while running must restyle every page; the next walk changes it back
    // and checks again.
    runTask(shell->state().repository()->setPreference("theme", themeName(!dark)));
    walkWorkspace(QStringLiteral("changed to ") + QString::fromLatin1(themeName(!dark)));
    runTask(shell->state().repository()->setPreference("theme", themeName(dark)));
    walkWorkspace(QStringLiteral("changed back to ") + QString::fromLatin1(themeName(dark)));
    walkLock(QStringLiteral("system ") + QString::fromLatin1(themeName(!dark)));
}

TEST_P(ContrastTest, PagesBeforeTheAccountOpens)
{
    const bool dark = GetParam();
    SystemBrightness system(dark);
    const QString theme = QString::fromLatin1(themeName(dark));
    {
        // A separate shell whose store fails settles on the start-up error page. Its window is
        // swapped into shell because expectReadable measures shell->window, then swapped back so
        // each shell keeps its own window.
        Shell failing;
        failing.storeFails = true;
        failing.showWhenReady = true;
        failing.start();
        ASSERT_TRUE(failing.settlesOn(VisibleState::failed));
        std::swap(shell->window, failing.window);
        expectReadable(theme + QStringLiteral(" start-up error"));
        std::swap(shell->window, failing.window);
    }
    useBackend(false);
    shell->showWhenReady = true;
    shell->start();
    ASSERT_TRUE(shell->settlesOn(VisibleState::signedOut));
    auto* auth = shell->page<AuthScreen>();
    // Each form mode is shown with a status line; the label carries the mode's integer value.
    for (const auto mode : { AuthScreen::Mode::signIn, AuthScreen::Mode::signUp, AuthScreen::Mode::confirm,
             AuthScreen::Mode::changePassword }) {
        auth->change(mode, QStringLiteral("A status line under the fields."));
        expectReadable(theme + QStringLiteral(" sign-in form ") + QString::number(static_cast<int>(mode)));
    }
    signIn();
    ASSERT_TRUE(shell->settlesOn(VisibleState::vault));
    expectReadable(theme + QStringLiteral(" vault set-up"));
    // Pressing createWords brings up confirmDialog, which is measured and rejected before the
    // system brightness flips.
    QTest::mouseClick(shell->app->page()->findChild<QPushButton*>(QStringLiteral("createWords")), Qt::LeftButton);
    expectDialogReadable("confirmDialog", theme + QStringLiteral(" recovery warning"));
    system.set(!dark);
    expectReadable(QStringLiteral("vault set-up, switched to ") + QString::fromLatin1(themeName(!dark)));
}

TEST_P(ContrastTest, UnlockingThisDeviceByPairingOrWords)
{
    const bool dark = GetParam();
    SystemBrightness system(dark);
    const QString theme = QString::fromLatin1(themeName(dark));
    useBackend(true);
    shell->start();
    ASSERT_TRUE(shell->settlesOn(VisibleState::signedOut));
    signIn();
    ASSERT_TRUE(shell->settlesOn(VisibleState::vault));
    QWidget* page = shell->app->page();
    // noDeviceHeader opens the unlock choices. After pair, the wait holds until a pairingQr widget
    // exists, then manualTransferHeader opens the manual section before measuring.
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("noDeviceHeader")), Qt::LeftButton);
    expectReadable(theme + QStringLiteral(" unlock"));
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("pair")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChild<QWidget*>(QStringLiteral("pairingQr")) != nullptr; }));
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("manualTransferHeader")), Qt::LeftButton);
    expectReadable(theme + QStringLiteral(" waiting for approval"));
    system.set(!dark);
    expectReadable(QStringLiteral("waiting, switched to ") + QString::fromLatin1(themeName(!dark)));
}

TEST_P(ContrastTest, AnAccountLockedAndItsPasswordPrompt)
{
    const bool dark = GetParam();
    SystemBrightness system(dark);
    useBackend(true);
    shell->verification.supported = false; // the account password unlocks: its prompt is part of the walk
    // A random 32-byte master key stored under master. plus the user id lets sign-in go straight
    // to the workspace, as the next assertion requires.
    runTask(shell->store.write(
        QStringLiteral("master.") + QString::fromLatin1(userId), base64EncodeSecret(SecretBytes::random(32).view())));
    shell->start();
    ASSERT_TRUE(shell->settlesOn(VisibleState::signedOut));
    signIn();
    ASSERT_TRUE(shell->settlesOn(VisibleState::workspace));
    shell->state().router().go(QStringLiteral("/settings"));
    expectReadable(QString::fromLatin1(themeName(dark)) + QStringLiteral(" settings signed in"));
    // mySafetyCode opens ownSafetyCodeDialog, which is measured and centred like the other
    // dialogs.
    QTest::mouseClick(shell->app->page()->findChild<QPushButton*>(QStringLiteral("mySafetyCode")), Qt::LeftButton);
    expectDialogReadable("ownSafetyCodeDialog", QString::fromLatin1(themeName(dark)) + QStringLiteral(" own safety code"));
    walkLock(QString::fromLatin1(themeName(dark)));
}

TEST_P(ContrastTest, TheMarksOfListsInEveryColour)
{
    const bool dark = GetParam();
    SystemBrightness system(dark);
    shell->showWhenReady = true;
    shell->start();
    ASSERT_TRUE(shell->settlesOn(VisibleState::workspace));
    ListRepository& repository = *shell->state().repository();
    // One list per entry of listColors, named by its english name and drawn with its colour.
    for (const ListColor& color : listColors())
        runTask(repository.create({ { "name", color.english }, { "icon", "groceries" }, { "color", color.argb } }, {}));
    shell->window->resize(900, 1000); // every tile in view
    // Opening the first list adds the mark in the detail page, the extra one counted at the end.
    shell->state().router().go(QStringLiteral("/list/") + QString::fromStdString(repository.lists()[0].id()));
    QTest::qWait(20);
    int shown = 0;
    for (ListMark* mark : shell->window->findChildren<ListMark*>())
        shown += mark->isVisible() && !mark->visibleRegion().isEmpty();
    // The overview's tiles are painted by a delegate, not built as widgets, so each list row's
    // mark rectangle comes from the delegate's parts and counts only when it lies wholly inside
    // the viewport.
    if (OverviewView* tiles = test::overviewTiles(shell->window.get())) {
        for (int row = 0; row < tiles->rows()->rowCount(); ++row) {
            const QModelIndex index = tiles->rows()->index(row);
            const QRect mark
                = tiles->delegate()->parts(tiles->visualRect(index), tiles->rows()->row(row), tiles->font()).mark;
            shown += tiles->rows()->row(row).kind == OverviewRow::Kind::list && tiles->viewport()->rect().contains(mark);
        }
    }
    // N colours must give N + 1 marks in view: one tile per colour and the open list's own mark.
    EXPECT_EQ(shown, static_cast<int>(listColors().size()) + 1) << "a tile for each colour and the open list's mark";
    expectReadable(QString::fromLatin1(themeName(dark)) + QStringLiteral(" list marks"));
}

// Bool() yields false then true, and the name generator turns them into light and dark.
INSTANTIATE_TEST_SUITE_P(Themes, ContrastTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& param) { return std::string(themeName(param.param)); });
