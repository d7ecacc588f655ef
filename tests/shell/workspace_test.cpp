// The workspace driven through its widgets, over a real local-mode repository.
#include "core/database/local_store.h"
#include "shell/workspace_fixture.h"

#include <QApplication>

using namespace pw;
using pw::test::whenOpen;

namespace {

using WorkspaceTest = test::WorkspaceFixture;

} // namespace


// At 900 pixels the layout is wide, with the sidebar shown and no navigation button. At 899 it
// turns narrow, and the navigation sits in a drawer behind the "openNavigation" button.
TEST_F(WorkspaceTest, WideFromExactly900WithTheSidebarNarrowerWithADrawerAndOnePane)
{
    const std::string id = create("Einkauf");
    window.resize(900, 700);
    // A short wait lets the layout react to the resize before it is checked.
    QTest::qWait(1);
    EXPECT_TRUE(workspace->wide());
    EXPECT_TRUE(named<QWidget>("sidebar")->isVisible());
    EXPECT_FALSE(named<QToolButton>("openNavigation")->isVisible());

    window.resize(899, 700);
    QTest::qWait(1);
    EXPECT_FALSE(workspace->wide());
    auto* menu = named<QToolButton>("openNavigation");
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton);
    EXPECT_TRUE(named<QWidget>("drawer")->isVisible());
    // The drawer holds the same sidebar entries; choosing one routes and also closes the drawer.
    QTest::mouseClick(named<QWidget>("drawer")->findChild<QPushButton*>("sidebar_trash"), Qt::LeftButton);
    EXPECT_EQ(router.location(), "/trash");
    EXPECT_FALSE(named<QWidget>("drawer")->isVisible()) << "an entry closes the drawer";

    // A selected list fills the narrow window, with a way back.
    router.go(QStringLiteral("/list/") + QString::fromStdString(id));
    // In the narrow layout a selected list replaces the overview rather than sitting beside it.
    EXPECT_FALSE(workspace->overview()->isVisible());
    auto* back = named<QToolButton>("back");
    ASSERT_TRUE(back && back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(router.location(), "/");
    EXPECT_TRUE(workspace->overview()->isVisible());
}

// "G" matches Garten and Garage but not Einkauf, and "Gart" leaves only Garten. " HANDSCHUH "
// matches the note "mit Handschuhen" of an item. After "xyz" is appended, the empty message quotes
// the trimmed query "HANDSCHUH xyz".
TEST_F(WorkspaceTest, SearchFiltersAtEveryKeystrokeAndSaysWhenNothingMatches)
{
    create("Garten", {}, {{{"name", "Rosen"}, {"note", "mit Handschuhen"}}});
    create("Garage");
    create("Einkauf");
    QLineEdit* search = workspace->overview()->search();
    QTest::keyClick(search, Qt::Key_G);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Garten", "Garage"}));
    QTest::keyClicks(search, QStringLiteral("art"));
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Garten"}));
    search->clear();
    QTest::keyClicks(search, QStringLiteral(" HANDSCHUH "));
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Garten"})) << "an item's note, any case, trimmed";
    QTest::keyClicks(search, QStringLiteral("xyz"));
    EXPECT_TRUE(shownTitles().empty());
    auto* title = named<QLabel>("emptyTitle");
    ASSERT_TRUE(title && title->isVisible());
    EXPECT_EQ(title->text(), "No matches");
    EXPECT_EQ(named<QLabel>("emptyMessage")->text(), "Nothing here matches “HANDSCHUH xyz”.");
    search->clear();
    // Clearing the search brings back all three lists.
    EXPECT_EQ(shownTitles().size(), 3u);
}

TEST_F(WorkspaceTest, TheArchiveIsASidebarEntryByKeyboardAndInTheDrawerAndKeepsTheListsOpenedFromIt)
{
    auto* sidebar = named<QWidget>("sidebar");
    auto* lists = sidebar->findChild<QPushButton*>("sidebar_lists");
    auto* archive = sidebar->findChild<QPushButton*>("sidebar_archive");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->accessibleName(), "Archive");
    // Tab and Down both move focus from "My lists" to the Archive entry right after it.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Down}) {
        lists->setFocus();
        QTest::keyClick(lists, key);
        EXPECT_TRUE(archive->hasFocus()) << "right after My lists";
    }
    QTest::keyClick(archive, Qt::Key_Space);
    EXPECT_EQ(router.location(), "/archive");
    EXPECT_TRUE(archive->property("selected").toBool());
    EXPECT_EQ(named<QLabel>("sectionTitle")->text(), "Archive");
    // No list is archived yet, so the archive shows its own empty title.
    EXPECT_EQ(workspace->overview()->findChild<QLabel*>("emptyTitle")->text(), "No archived lists");

    // A list opened from the archive keeps the archive in view; the narrow layout's way back leads there.
    const std::string id = create("Alt");
    test::runTask(f.repository->listAction("list_archive", id, {{"archived", true}}));
    clickTile(tileOf("Alt"));
    EXPECT_EQ(router.location(), QStringLiteral("/list/") + QString::fromStdString(id));
    // Opening a list from the archive keeps the archive as the section and the selected entry.
    EXPECT_EQ(named<QLabel>("sectionTitle")->text(), "Archive");
    EXPECT_TRUE(archive->property("selected").toBool());
    window.resize(899, 700);
    QTest::qWait(1);
    QTest::mouseClick(named<QToolButton>("back"), Qt::LeftButton);
    // The back button of the narrow layout returns to "/archive", not to "/".
    EXPECT_EQ(router.location(), "/archive");

    router.go(QStringLiteral("/"));
    QTest::mouseClick(named<QToolButton>("openNavigation"), Qt::LeftButton);
    // The drawer offers the archive entry as well.
    QTest::mouseClick(named<QWidget>("drawer")->findChild<QPushButton*>("sidebar_archive"), Qt::LeftButton);
    EXPECT_EQ(router.location(), "/archive");
}

TEST_F(WorkspaceTest, SearchFindsArchivedListsAfterTheOthersMarkedAsArchived)
{
    const std::string garten = create("Garten");
    create("Garage");
    test::runTask(f.repository->listAction("list_archive", garten, {{"archived", true}}));
    // An archived list is left out of My lists until a search finds it.
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Garage"});
    QTest::keyClicks(workspace->overview()->search(), QStringLiteral("gar"));
    // The search shows archived matches after the others, under their own group title.
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Garage", "Garten"}));
    EXPECT_EQ(groupTitle("archivedTitle"), "In the archive");
    EXPECT_EQ(tileOf("Garten").content().subtitle, "Archived · 0 of 0 done");
    // An archived tile has no menu, so it cannot be moved among the lists of My lists.
    EXPECT_FALSE(tileOf("Garten").hasMenu()) << "not moved among the lists of My lists";

    clickTile(tileOf("Garten"));
    EXPECT_EQ(router.location(), QStringLiteral("/list/") + QString::fromStdString(garten));
    EXPECT_EQ(named<QLabel>("detailName")->text(), "Garten");
    // Opening an archived find keeps the search and its results, with that tile marked as
    // selected.
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Garage", "Garten"})) << "the search's finds stay";
    EXPECT_TRUE(tileOf("Garten").content().selected);
}

TEST_F(WorkspaceTest, TheSortMenuStoresTheOrderWithTheAccountAndMovingFollowsIt)
{
    create("Beta", {{"position", 0}});
    create("alpha", {{"position", 1}});
    create("Gamma", {{"position", 2}});
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Beta", "alpha", "Gamma"}));

    // "down" swaps the positions of Beta and alpha (0 and 1) in the repository, not just on
    // screen.
    choose(tileOf("Beta"), "down");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles() == std::vector<std::string>{"alpha", "Beta", "Gamma"}; }));
    EXPECT_EQ((*f.list("alpha").list)["position"], 0);
    EXPECT_EQ((*f.list("Beta").list)["position"], 1);

    named<QToolButton>("sortMenu")->menu()->findChild<QAction*>("sort_name")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->preferences().value("sort", "") == "name"; }));
    // Sorting by name puts "alpha" before "Beta", so case is ignored; a plain byte order would put
    // "B" before "a".
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
    EXPECT_FALSE(tileOf("Beta").hasMenu()) << "no moving outside the manual order";
}

TEST_F(WorkspaceTest, LocalModeSaysItIsEncryptedHereAndOffersNoSyncOrInvitations)
{
    EXPECT_EQ(named<QLabel>("statusText")->text(), "Encrypted on this device");
    // Local mode has no sync button and no invitations entry; both are absent from the widget
    // tree, not just hidden.
    EXPECT_EQ(named<QToolButton>("sync"), nullptr);
    EXPECT_EQ(named<QPushButton>("sidebar_invitations"), nullptr);
    EXPECT_EQ(named<QLabel>("emptyTitle")->text(), "Nothing here yet");
    EXPECT_EQ(named<QPushButton>("fab")->text(), "New list");
    router.go(QStringLiteral("/trash"));
    // The trash shows no "New list" button, and no empty-trash button while there is nothing in
    // it.
    EXPECT_FALSE(named<QPushButton>("fab")->isVisible());
    EXPECT_FALSE(named<QPushButton>("emptyTrash")->isVisible());
}

TEST_F(WorkspaceTest, TheTrashShowsDaysLeftRestoresAndEmptiesAfterAsking)
{
    const std::string kept = create("Behalten", {}, {{{"name", "weg"}}, {{"name", "bleibt"}}});
    const std::string gone = create("Weg");
    test::runTask(f.repository->listAction("list_delete", gone));
    test::runTask(f.repository->itemAction("item_delete", kept, f.list("Behalten").items[0].id()));
    router.go(QStringLiteral("/trash"));
    const test::Tile deleted = tileOf("Weg");
    ASSERT_NE(deleted, nullptr);
    // A fresh deletion shows 30 days left. A deleted item's subtitle starts with the name of its
    // list.
    EXPECT_EQ(deleted.content().subtitle, "30 days left");
    EXPECT_EQ(tileOf("weg").content().subtitle, "Behalten · 30 days left");
    EXPECT_FALSE(groupTitle("deletedItemsTitle").isEmpty());

    choose(tileOf("Weg"), "restore");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.list("Weg").deleted(); }));
    // Deleting the list again leaves both a list and an item in the trash for the emptying below.
    test::runTask(f.repository->listAction("list_delete", gone));

    // The answer is scheduled before the click, so it runs from the event loop once the
    // confirmation is open.
    whenOpen(window, "confirmDialog", [](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
    });
    QTest::mouseClick(named<QPushButton>("emptyTrash"), Qt::LeftButton);
    // Afterwards only "Behalten" remains, holding only "bleibt".
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->lists().size() == 1 && f.list("Behalten").items.size() == 1; }));
    EXPECT_EQ(named<QLabel>("emptyTitle")->text(), "Nothing here yet");
}

TEST_F(WorkspaceTest, KeyboardFindsCreatesMovesAndDeletes)
{
    create("Eins", {{"position", 0}});
    create("Zwei", {{"position", 1}});
    // Ctrl+F on the window focuses the overview's search field.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(workspace->overview()->search()->hasFocus());

    tileOf("Eins").setFocus();
    // Down moves focus to the next tile, and Return opens it as a click does.
    QTest::keyClick(tileOf("Eins").view, Qt::Key_Down);
    EXPECT_TRUE(tileOf("Zwei").hasFocus());
    QTest::keyClick(tileOf("Zwei").view, Qt::Key_Return);
    EXPECT_EQ(router.location(), QStringLiteral("/list/") + QString::fromStdString(f.list("Zwei").id()));

    // Delete asks as the list's "Move to trash" does, and in the trash as "Delete permanently" does.
    router.go(QStringLiteral("/"));
    // Arms an answer for the next confirmation, checks its title, then presses `button`.
    const auto answer = [&](const char* title, const char* button) {
        whenOpen(window, "confirmDialog", [title, button](QDialog& dialog) {
            EXPECT_EQ(dialog.findChild<QLabel*>("confirmDialogTitle")->text(), title);
            QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
        });
    };
    answer("Move to trash?", "confirmCancel");
    tileOf("Zwei").setFocus();
    QTest::keyClick(tileOf("Zwei").view, Qt::Key_Delete);
    QTest::qWait(20);
    // The short wait gives the cancelled confirmation time to act before the list is checked.
    EXPECT_FALSE(f.list("Zwei").deleted()) << "kept without a yes";
    answer("Move to trash?", "confirmAccept");
    QTest::keyClick(tileOf("Zwei").view, Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Zwei").deleted(); }));
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Eins"});
    window.activateWindow(); // as a desktop does once a dialog closed
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    whenOpen(window, "listEditor", [](QDialog& dialog) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>("listEditorName"), QStringLiteral("Drei"));
        QTest::keyClick(dialog.findChild<QLineEdit*>("listEditorName"), Qt::Key_Return);
    });
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.location().startsWith(QStringLiteral("/list/")); }));
    EXPECT_EQ(router.location(), QStringLiteral("/list/") + QString::fromStdString(f.list("Drei").id()))
        << "the new list is selected";
    // Zwei is in the trash but still holds position 1, so Drei gets 2 after Eins at 0 and Zwei at
    // 1.
    EXPECT_EQ((*f.list("Drei").list)["position"], 2) << "after every list the account holds";
    // The button reads "New item" while a list is open.
    EXPECT_EQ(named<QPushButton>("fab")->text(), "New item");

    router.go(QStringLiteral("/trash"));
    answer("Permanently delete list?", "confirmAccept");
    tileOf("Zwei").setFocus();
    QTest::keyClick(tileOf("Zwei").view, Qt::Key_Delete);
    // Deleting from the trash asks for permanent deletion and removes Zwei from the account
    // entirely, leaving Eins and Drei.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->lists().size() == 2; }));
}

TEST_F(WorkspaceTest, TheTrashCountsTheDaysLeftInTheRightNumber)
{
    create("Eins");
    test::runTask(f.repository->listAction("list_delete", f.list("Eins").id()));
    // 28 of the 30 days have passed, so 2 remain.
    f.clock.advance(28 * 24 * 3600);
    router.go(QStringLiteral("/trash"));
    ASSERT_NE(tileOf("Eins"), nullptr);
    EXPECT_EQ(tileOf("Eins").content().subtitle, "2 days left");
    f.clock.advance(24 * 3600);
    // The overview does not recount on its own; the new list triggers a refresh, and the count
    // shows the singular "1 day left".
    create("Zwei"); // any change shows the overview anew
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileOf("Eins").content().subtitle == "1 day left"; }))
        << tileOf("Eins").content().subtitle.toStdString();
}

TEST_F(WorkspaceTest, AFailingActionShowsItsSentenceAndChangesNothing)
{
    create("Eins");
    // A locked account makes the delete fail after the user has confirmed it.
    f.account->lock();
    whenOpen(window, "confirmDialog", [](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
    });
    tileOf("Eins").setFocus();
    QTest::keyClick(tileOf("Eins").view, Qt::Key_Delete);
    // The failure shows as a transient message while the list stays on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message().isEmpty(); }));
    EXPECT_FALSE(f.list("Eins").deleted());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Eins"});
    // The raw store is checked as well, so the failure cannot sit behind a stale cache.
    const SnapshotRef stored = test::runTask(f.rawStore()->snapshot()); // nor in the store
    ASSERT_EQ(stored->lists.size(), 1U);
    EXPECT_TRUE(stored->lists.front()->value("deleted_at", Json()).is_null());
}

TEST_F(WorkspaceTest, ANotificationUpdatesTheTilesInPlace)
{
    const std::string id = create("Eins", {}, {{{"name", "a"}}, {{"name", "b"}}});
    const test::Tile before = tileOf("Eins");
    EXPECT_EQ(before.content().subtitle, "0 of 2 done");
    test::runTask(f.repository->setItemDone(id, f.list("Eins").items[0].id(), true));
    // The tile is the same one as before and is updated in place: its subtitle moves from "0 of 2
    // done" to "1 of 2 done".
    EXPECT_EQ(tileOf("Eins"), before);
    EXPECT_EQ(before.content().subtitle, "1 of 2 done");
}

TEST_F(WorkspaceTest, AQuickAddTokenOpensTheNewItemOnceAndUnknownListsAreIgnored)
{
    const std::string id = create("Einkauf");
    // A token for an unknown list opens no editor.
    router.go(QStringLiteral("/list/nothing?quickAdd=t0"));
    QTest::qWait(20);
    EXPECT_EQ(window.findChild<QDialog*>("entryEditor"), nullptr);

    router.go(QStringLiteral("/list/") + QString::fromStdString(id) + QStringLiteral("?quickAdd=t1"));
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<QDialog*>("entryEditor")) && dialog->isVisible(); }));
    // A known list's token opens the item editor with the focus already in the name field.
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("entryEditorName")->hasFocus());
    QTest::keyClicks(dialog->findChild<QLineEdit*>("entryEditorName"), QStringLiteral("Milch"));
    QTest::keyClick(dialog->findChild<QLineEdit*>("entryEditorName"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Einkauf").items.size() == 1; }));
    QTest::qWait(20);
    EXPECT_EQ(window.findChild<QDialog*>("entryEditor"), nullptr) << "asked once";
    // After one use the token is dropped from the route, so the editor is not asked for again.
    EXPECT_EQ(router.location(), QStringLiteral("/list/") + QString::fromStdString(id)) << "the token leaves the route";
    EXPECT_EQ((*f.list("Einkauf").items[0].entry)["name"], "Milch");
}

TEST(ScreenContextTest, AWidgetOutsideAnOpenAccountHasNoVault)
{
    // A widget outside any workspace has no ScreenContext to find, so of() throws instead of
    // returning.
    QWidget lonely;
    try {
        ScreenContext::of(&lonely);
        ADD_FAILURE() << "a repository without an open account";
    } catch (const StateError& error) {
        EXPECT_EQ(error.code(), "No open vault");
    }
}

// F6 moves the focus forward from the search, through the first item of the detail pane, the
// sidebar and the tiles. Shift+F6 walks back along the same path.
TEST_F(WorkspaceTest, F6MovesTheKeyboardBetweenThePanesAndCtrlShiftNStartsANewListAnywhere)
{
    const std::string id = create("Eins", {{"position", 0}}, {{{"name", "Brot"}}});
    create("Zwei", {{"position", 1}});
    router.go(QStringLiteral("/list/") + QString::fromStdString(id));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto focused = [] { return QApplication::focusWidget(); };
    QWidget* sidebarEntry = named<QPushButton>("sidebar_lists");
    QWidget* firstItem = named<QWidget>("detailPane")->findChild<QWidget*>("itemRows");
    ASSERT_NE(firstItem, nullptr);
    QWidget* tiles = tileOf("Eins").view;
    // Each step presses F6, or Shift+F6 when `back` is set, then expects the focus on `lands`.
    const struct {
        bool back; // Shift+F6
        QWidget* lands;
        const char* tile; // the tile the keyboard is at, when it lands on the tiles
    } steps[]{{false, firstItem, nullptr}, {false, sidebarEntry, nullptr}, {false, tiles, "Eins"},
              {true, sidebarEntry, nullptr}, {true, firstItem, nullptr}};
    // The search is the starting point, inside the overview pane.
    workspace->overview()->search()->setFocus();
    for (const auto& step : steps) {
        QTest::keyClick(&window, Qt::Key_F6, step.back ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(focused(), step.lands) << (focused() ? focused()->objectName().toStdString() : "nothing");
        if (step.tile) {
            EXPECT_TRUE(tileOf(step.tile).hasFocus()) << step.tile;
        }
    }
    // Without a list the detail pane has nothing to reach and is passed over.
    router.go(QStringLiteral("/"));
    tileOf("Eins").setFocus();
    // With no list open, F6 from the tiles skips the empty detail pane and goes straight to the
    // sidebar.
    QTest::keyClick(&window, Qt::Key_F6);
    EXPECT_EQ(focused(), sidebarEntry);

    router.go(QStringLiteral("/list/") + QString::fromStdString(id));
    EXPECT_EQ(named<QPushButton>("sidebar_newList")->toolTip(), "New list (Ctrl+Shift+N)");
    whenOpen(window, "listEditor", [](QDialog& dialog) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>("listEditorName"), QStringLiteral("Drei"));
        QTest::keyClick(dialog.findChild<QLineEdit*>("listEditorName"), Qt::Key_Return);
    });
    // Ctrl+Shift+N creates a list even while a list is open, and the new list becomes the selected
    // one.
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->lists().size() == 3; }));
    EXPECT_EQ(router.location(), QStringLiteral("/list/") + QString::fromStdString(f.list("Drei").id()));
}
