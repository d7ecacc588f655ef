// The workspace over the real server: an account invited to a list (the badge, the invitations dialog, the
// safety-code check, the list under "Shared with me"), and the review of a concurrent edit.
#include "client_e2e_support.h"
#include "features/lists/person_label.h"
#include "main/router.h"
#include "main/workspace.h"
#include "shared/ui/theme.h"
#include "shell/item_rows.h"
#include "shell/overview_tiles.h"
#include "shell/shell_fixture.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QToolButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pw;
using namespace pw::e2e;

namespace {

// Polls for up to ten seconds until a child of `window` with object name `name` is a visible
// QDialog, then returns it, or nullptr if none became visible in time.
QDialog* openDialog(QWidget& window, const char* name)
{
    // Each poll reassigns `found`, so after the wait it holds the result of the last lookup, not
    // the first one.
    QDialog* found = nullptr;
    waitUntil([&] {
        found = window.findChild<QDialog*>(name);
        return found && found->isVisible();
    }, 10s);
    // Visibility is checked again after the wait, so a dialog that exists but is still hidden when
    // time runs out yields nullptr.
    return found && found->isVisible() ? found : nullptr;
}

// Picks the invitation and answers the safety-code dialog with `code`.
void answerInvitation(QWidget& window, const QString& code)
{
    // More than one button may carry this object name; the loop clicks each visible one and skips
    // hidden ones.
    for (auto* entry : window.findChildren<QPushButton*>("sidebar_invitations")) {
        if (entry->isVisible())
            QTest::mouseClick(entry, Qt::LeftButton);
    }
    // The dialogs are opened in the order the screens chain them: invitations, then the shared
    // list, then the safety code. A failing ASSERT_NE only returns from this helper, so the caller
    // must check the outcome itself.
    QDialog* invitations = openDialog(window, "invitationsDialog");
    ASSERT_NE(invitations, nullptr);
    QTest::mouseClick(invitations->findChild<QPushButton*>("invitation"), Qt::LeftButton);
    QDialog* shared = openDialog(window, "sharedListDialog");
    ASSERT_NE(shared, nullptr);
    QTest::mouseClick(shared->findChild<QPushButton*>("sharedListDialogVerify"), Qt::LeftButton);
    QDialog* safety = openDialog(window, "safetyCodeDialog");
    ASSERT_NE(safety, nullptr);
    // The code is typed key by key into the field before Accept is pressed, as a user would type
    // it.
    QTest::keyClicks(safety->findChild<QPlainTextEdit*>("safetyCodeField"), code);
    QTest::mouseClick(safety->findChild<QPushButton*>("safetyCodeDialogAccept"), Qt::LeftButton);
}

// `member` (of `memberAccount`) joins the owner's list `listId` with `role`, without the screens.
void share(Node& owner, Node& member, const Json& memberAccount, const std::string& listId, const char* role)
{
    // The owner first looks up the member's address for this list and then invites using the
    // lookup's result. The list must already be on the server, which SharedList ensures by syncing
    // before it calls this helper.
    const Json lookup = finish(owner.lists().access("lookup", {{"list_id", listId}, {"email", memberAccount["email"]}}));
    finish(owner.lists().verifyAndInvite(listId, lookup, role));
    // The member syncs to receive the invitation. Exactly one is expected, so the helper assumes a
    // member with no other pending invitation.
    finish(member.lists().sync());
    ASSERT_EQ(member.lists().invitations().size(), 1u);
    // After accepting, a second sync brings the list onto the member's device before the helper
    // returns.
    finish(member.lists().accept(*member.lists().invitations()[0]));
    finish(member.lists().sync());
}

// An owner and a member account, each with one device whose lists are open (synced by hand), and the owner's list
// `name` with one item, shared with the member in `role`.
struct SharedList {
    // Default member initialisers run in declaration order before the constructor body, so both
    // accounts exist by the time the devices are set up.
    const Json ownerAccount = confirmedAccount();
    const Json memberAccount = confirmedAccount();
    Node owner, member;
    // Filled in by the constructor from the owner's list after its first sync; it is empty until
    // then.
    std::string id;

    SharedList(const std::string& name, const std::string& item, const char* role)
    {
        owner.firstDevice(ownerAccount);
        member.firstDevice(memberAccount);
        // Both devices open their lists with false, so every sync in this fixture is an explicit
        // call.
        owner.openLists(false);
        member.openLists(false);
        // The list and its item are created and synced before sharing, because an invitation needs
        // a list the server already knows.
        finish(owner.lists().create({{"name", name}}, {{{"name", item}}}));
        finish(owner.lists().sync());
        id = owner.list(name)->id();
        share(owner, member, memberAccount, id, role);
    }
};

// A workspace in a window of its own over a node's lists, with the backend's services.
struct Screen {
    // The fakes come before `router` and `window`. Members are destroyed in reverse order, so the
    // window and the workspace it owns go first, while the fakes they use still exist.
    test::FakeLinks links;
    test::FakeClipboard clipboard;
    test::FakeVerification verification;
    test::FakeFileChooser files;
    Router router;
    QWidget window;

    explicit Screen(Node& node)
    {
        // The light theme is set on the window before the workspace is built inside it.
        ui::applyTheme(&window, ui::Brightness::light);
        auto* layout = new QVBoxLayout(&window);
        // The navigation callback forwards each location to this screen's router. The node's
        // device auth is passed by address, so the node must outlive the Screen.
        ScreenServices services{links, clipboard, verification, files, nullptr, &node.device.auth(),
                                [this](const QString& location) { router.go(location); }, [] {}};
        // The workspace is parented to the window, which therefore owns and deletes it, and it
        // starts on the router's current route.
        auto* workspace = new Workspace(node.lists(), router.route(), std::move(services), &window);
        layout->addWidget(workspace);
        // Without this connection a later router.go would change the route but not the workspace.
        // Because `workspace` is the context object, the connection ends when the workspace is
        // destroyed.
        QObject::connect(&router, &Router::changed, workspace, [this, workspace] { workspace->setRoute(router.route()); });
        window.resize(1200, 800);
        window.show();
    }
};

} // namespace

TEST(WorkspaceConflicts, AConcurrentEditIsReviewedAppliedAgainOrTheServersVersionKept)
{
    // Two devices of one account: `a` edits and syncs first, then `b` edits the same item, so `b`
    // is left holding the conflict.
    const Json account = confirmedAccount();
    Node a, b;
    a.firstDevice(account);
    // `b` is added to the same account as a later device, using a's words.
    b.laterDevice(account, a.words);
    a.openLists();
    b.openLists(false); // b hears of a's edits only when it syncs itself
    finish(a.lists().create({{"name", "Haushalt"}}, {{{"name", "Spülen"}}, {{"name", "Saugen"}}}));
    finish(a.lists().sync());
    finish(b.lists().sync());
    // The id is taken from `b`, which already has the list after its sync.
    const std::string listId = b.list("Haushalt")->id();
    // The screen shows `b`, the device on which the conflicts appear.
    Screen screen(b);
    // For one item, `a` saves a new name and a note and syncs, and only then does `b` save its own
    // name to the same item and sync. So b's edit reaches the server after a's, and one conflict
    // is expected.
    const auto conflictOn = [&](const std::string& item, const std::string& mine, const std::string& theirs) {
        const std::string itemId = b.item("Haushalt", item)->id();
        finish(a.lists().saveItem(listId, {{"name", theirs}, {"note", "von a"}}, itemId));
        finish(a.lists().sync());
        finish(b.lists().saveItem(listId, {{"name", mine}}, itemId));
        finish(b.lists().sync());
    };
    // Opens the review of the one conflict and answers it with `button`; answers the review's text.
    const auto review = [&](const char* button) {
        // The review button is looked up once; the later steps assume it is the same widget each
        // time.
        auto* reviewButton = screen.window.findChild<QPushButton*>("review");
        EXPECT_TRUE(waitUntil([&] { return reviewButton->isVisible(); }, 10s));
        // The count is 1 on every call, because each conflictOn creates a single conflict and the
        // previous one has already been resolved.
        EXPECT_EQ(reviewButton->text(), "Review 1 change");
        QTest::mouseClick(reviewButton, Qt::LeftButton);
        // A QPointer turns null if the conflicts dialog is deleted, so the final wait accepts
        // either a deleted or a hidden dialog.
        const QPointer<QDialog> pending = openDialog(screen.window, "conflictsDialog");
        EXPECT_NE(pending, nullptr);
        // On failure it returns an empty string, so the caller's checks on the text fail instead
        // of touching a null dialog.
        if (!pending)
            return QString();
        auto* row = pending->findChild<QPushButton*>("conflict");
        EXPECT_EQ(row->accessibleName(), "Concurrent edit");
        QTest::mouseClick(row, Qt::LeftButton);
        QDialog* dialog = openDialog(screen.window, "reviewDialog");
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return QString();
        // The text is read before the decision, because the click can close the dialog.
        const QString text = dialog->findChild<QTextBrowser*>("reviewText")->toPlainText();
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !pending || !pending->isVisible(); }, 10s)) << "a decision closes both dialogs";
        return text;
    };

    conflictOn("Spülen", "Spülen (b)", "Spülen (a)");
    // Accept re-applies b's edit: the text shows b's name first, then the server's name and note
    // from `a`, then a field-by-field line.
    const QString text = review("reviewDialogAccept");
    EXPECT_TRUE(text.startsWith(QStringLiteral("Your change\nSpülen (b)\n\nCurrent server version\nSpülen (a)\nvon a"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Name: “Spülen (b)” instead of “Spülen (a)”"))) << text.toStdString();
    // After accepting, b's next sync sends the edit again and leaves no conflicts; a's sync then
    // sees b's name on top of its own version.
    finish(b.lists().sync());
    EXPECT_TRUE(b.lists().conflicts().empty());
    finish(a.lists().sync());
    EXPECT_NE(a.item("Haushalt", "Spülen (b)"), nullptr) << "applied again on top of the server's version";

    conflictOn("Saugen", "Saugen (b)", "Saugen (a)");
    // Keep drops b's edit, so the server's "Saugen (a)" stays on `b` without another sync.
    review("reviewDialogKeep");
    EXPECT_TRUE(b.lists().conflicts().empty());
    EXPECT_NE(b.item("Haushalt", "Saugen (a)"), nullptr) << "the server's version kept";
    // Once no conflict remains, the review button is hidden.
    EXPECT_TRUE(waitUntil([&] { return !screen.window.findChild<QPushButton*>("review")->isVisible(); }, 5s));
}

TEST(WorkspaceInvitations, AnInviteeChecksTheSafetyCodeAndFindsTheListSharedWithThem)
{
    const Json ownerAccount = confirmedAccount();
    const Json memberAccount = confirmedAccount();
    Node owner, member;
    owner.firstDevice(ownerAccount);
    member.firstDevice(memberAccount);
    // Unlike the other tests, neither device opens its lists with false. The invitation badge
    // below is expected to appear without the test ever syncing the member.
    owner.openLists();
    member.openLists();

    test::FakeLinks links;
    test::FakeClipboard clipboard;
    test::FakeVerification verification;
    test::FakeFileChooser files;
    // The screen is built by hand here, and no Router::changed connection is made, so the route
    // stays at its start.
    Router router;
    QWidget window;
    ui::applyTheme(&window, ui::Brightness::light);
    auto* layout = new QVBoxLayout(&window);
    ScreenServices services{links, clipboard, verification, files, nullptr, &member.device.auth(),
                            [&router](const QString& location) { router.go(location); }, [] {}};
    auto* workspace = new Workspace(member.lists(), router.route(), std::move(services), &window);
    layout->addWidget(workspace);
    window.resize(1200, 800);
    window.show();
    // Several labels may share this name; the last one whose parent is visible wins. It starts
    // hidden because no invitation exists yet.
    QLabel* badge = nullptr;
    for (auto* candidate : window.findChildren<QLabel*>("invitationBadge"))
        badge = candidate->parentWidget()->isVisible() ? candidate : badge;
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());

    finish(owner.lists().create({{"name", "Geteilt"}}, {{{"name", "Brot"}}}));
    finish(owner.lists().sync()); // the server must know the list before anyone is invited to it
    const std::string listId = owner.list("Geteilt")->id();
    const Json lookup = finish(owner.lists().access("lookup", {{"list_id", listId}, {"email", memberAccount["email"]}}));
    finish(owner.lists().verifyAndInvite(listId, lookup, "editor"));
    // The badge is shown with the count of pending invitations as soon as the invitation reaches
    // the member.
    ASSERT_TRUE(waitUntil([&] { return badge->isVisible(); }, 20s)) << "no badge for the invitation";
    EXPECT_EQ(badge->text(), "1");

    // A wrong code accepts nothing.
    answerInvitation(window, QStringLiteral("0000 1111"));
    ASSERT_TRUE(waitUntil([&] {
        auto* bar = window.findChild<QLabel*>("transientMessage");
        return bar && bar->isVisible() && bar->text() == "The safety code does not match.";
    }, 10s));
    // The invitation is still pending after the rejected code.
    EXPECT_EQ(member.lists().invitations().size(), 1u);

    // The right one, typed in capitals as it is shown, accepts.
    const QString code = QString::fromStdString(owner.crypto.fingerprint(owner.userId(), owner.publicKeys())).toUpper();
    answerInvitation(window, code);
    ASSERT_TRUE(waitUntil([&] { return member.list("Geteilt") != nullptr; }, 20s)) << "the list never arrived";
    ASSERT_TRUE(waitUntil([&] {
        // The list appears under the second group title, and the badge hides once no invitations
        // are left.
        return pw::test::groupTitleIn(&window, "groupTitle2") == "Shared with me" && !badge->isVisible();
    }, 10s));
    EXPECT_NE(pw::test::tileIn(&window, "Geteilt"), nullptr);
}

TEST(WorkspaceSharing, AViewerCannotEditAndAMemberRemovedFromTheMembersDialogReadsNothingNew)
{
    SharedList shared("Geteilt", "Brot", "viewer");
    Node& owner = shared.owner;
    Node& member = shared.member;
    const std::string listId = shared.id;
    ASSERT_NE(member.list("Geteilt"), nullptr);

    // The viewer's detail: no editing of any kind.
    Screen viewer(member);
    // Navigation goes through the router, whose changed signal reaches the workspace through the
    // Screen's connection.
    viewer.router.go(QStringLiteral("/list/") + QString::fromStdString(listId));
    QModelIndex row;
    // `row` is assigned inside the predicate, so the wait leaves it holding the valid index it
    // found.
    ASSERT_TRUE(waitUntil([&] { return (row = pw::test::itemRow(&viewer.window, QStringLiteral("Brot"))).isValid(); }, 5s));
    // The viewer's item row lacks the check and drag flags, so it can neither tick nor reorder
    // items.
    EXPECT_FALSE(row.flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(row.flags() & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(viewer.window.findChild<QPushButton*>("fab")->isVisible());
    EXPECT_EQ(viewer.window.findChild<QLabel*>("detailRole")->text(), "Viewer");
    QStringList entries;
    for (QAction* action : viewer.window.findChild<QToolButton*>("listActions")->menu()->actions())
        entries << action->objectName();
    // The list menu holds exactly these two actions, in this order.
    EXPECT_EQ(entries, (QStringList{"completion-count", "leave"}));

    // The owner removes the member through the members dialog, which gives the list a new key.
    Screen ownerScreen(owner);
    ownerScreen.router.go(QStringLiteral("/list/") + QString::fromStdString(listId));
    // The action is triggered directly, without opening the menu.
    ownerScreen.window.findChild<QToolButton*>("listActions")->menu()->findChild<QAction*>("members")->trigger();
    QDialog* members = openDialog(ownerScreen.window, "membersDialog");
    ASSERT_NE(members, nullptr);
    auto* memberMenu = members->findChild<QToolButton*>("memberMenu");
    ASSERT_NE(memberMenu, nullptr);
    QStringList offered;
    for (QAction* action : memberMenu->menu()->actions())
        offered << action->objectName();
    // For a viewer, the member menu offers exactly a promotion to editor and removal.
    EXPECT_EQ(offered, (QStringList{"role_editor", "revoke"})) << "a viewer can become an editor or be removed";
    memberMenu->menu()->findChild<QAction*>("revoke")->trigger();
    QDialog* confirm = openDialog(ownerScreen.window, "confirmDialog");
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
    // Revoking the member must give the list a new key; the wait passes once key_version reads 2.
    ASSERT_TRUE(waitUntil([&] { return owner.lists().getList(listId).row->value("key_version", 0) == 2; }, 20s))
        << "no new key";
    // An item is added after the removal and synced both ways, so the removed member would get it
    // if it could still read the list.
    finish(owner.lists().saveItem(listId, {{"name", "geheim"}, {"position", 1}}));
    finish(owner.lists().sync());
    finish(member.lists().sync());
    EXPECT_EQ(member.item("Geteilt", "geheim"), nullptr) << "the removed member read an item added after it left";
}

TEST(WorkspaceSharing, AListLeftByAMemberIsReadOnlyAndSaysWhyUntilItsKeyIsRenewed)
{
    SharedList shared("Team", "Plan", "editor");
    Node& owner = shared.owner;
    Node& member = shared.member;
    const std::string listId = shared.id;

    // The member leaves through its list actions.
    Screen memberScreen(member);
    memberScreen.router.go(QStringLiteral("/list/") + QString::fromStdString(listId));
    // The editor leaves the list through its menu and confirms.
    memberScreen.window.findChild<QToolButton*>("listActions")->menu()->findChild<QAction*>("leave")->trigger();
    QDialog* confirm = openDialog(memberScreen.window, "confirmDialog");
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
    // The list disappears from the member's device once the leave is done.
    ASSERT_TRUE(waitUntil([&] { return member.list("Team") == nullptr; }, 10s));
    finish(member.lists().sync());

    // The owner syncs to learn that the member left before opening the list.
    finish(owner.lists().sync());
    Screen ownerScreen(owner);
    ownerScreen.router.go(QStringLiteral("/list/") + QString::fromStdString(listId));
    // The label is looked up once, right after navigation; if it is not found, the wait below
    // fails.
    auto* reason = ownerScreen.window.findChild<QLabel*>("readOnlyReason");
    ASSERT_TRUE(waitUntil([&] { return reason && reason->isVisible(); }, 10s)) << "the read-only list does not say why";
    EXPECT_FALSE(ownerScreen.window.findChild<QPushButton*>("fab")->isVisible());
    auto* menu = ownerScreen.window.findChild<QToolButton*>("listActions")->menu();
    // The edit action is missing from the owner's menu while the list is read-only.
    EXPECT_EQ(menu->findChild<QAction*>("edit"), nullptr);
    QAction* rotate = menu->findChild<QAction*>("rotate");
    ASSERT_NE(rotate, nullptr);
    rotate->trigger();
    // Triggering rotate renews the key; the list becomes writable once no rotation is required and
    // the reason hides.
    ASSERT_TRUE(waitUntil([&] { return !reason->isVisible() && !owner.list("Team")->rotationRequired(); }, 20s));
    EXPECT_TRUE(ownerScreen.window.findChild<QPushButton*>("fab")->isVisible()) << "writable again";
}

// The owner moves a shared list to the trash: its editor is offered only what the server accepts from an editor,
// never restoring or purging the owner's list, and the Delete key on its tile asks to leave, as its menu does.
TEST(WorkspaceSharing, AMemberIsOfferedWhatItsRoleAllowsAlsoOnceTheOwnerTrashesTheList)
{
    SharedList shared("Urlaub", "Koffer", "editor");
    Node& owner = shared.owner;
    Node& member = shared.member;
    const std::string listId = shared.id;
    // The editor deletes the item, so that item is in the trash before the list itself is trashed.
    finish(member.lists().itemAction("item_delete", listId, member.item("Urlaub", "Koffer")->id()));
    finish(member.lists().sync());
    Screen screen(member);
    // Tiles are looked up anew on each call, because route changes and syncs can rebuild them.
    const auto tile = [&](const char* title) { return pw::test::tileIn(&screen.window, title); };
    // Delete on the tile: the question of "Leave list", answered no.
    const auto deleteKeyAsksToLeave = [&](const pw::test::Tile& target) {
        // The tile gets focus first, so the Delete key reaches it.
        target.setFocus();
        QTest::keyClick(target.view, Qt::Key_Delete);
        QDialog* confirm = openDialog(screen.window, "confirmDialog");
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->findChild<QLabel*>("confirmDialogTitle")->text(), "Leave this list?");
        // The question is cancelled each time, so the member stays on the list for the later
        // checks.
        QTest::mouseClick(confirm->findChild<QPushButton*>("confirmCancel"), Qt::LeftButton);
    };
    // The empty-trash button is looked up once and checked again after the owner trashes the list.
    auto* emptyTrash = screen.window.findChild<QPushButton*>("emptyTrash");

    ASSERT_NE(tile("Urlaub"), nullptr);
    deleteKeyAsksToLeave(tile("Urlaub"));
    screen.router.go(QStringLiteral("/trash"));
    // While the list is live, the editor sees its deleted item in the trash with a menu, and can
    // empty the trash.
    ASSERT_NE(tile("Koffer"), nullptr) << "an editor restores and purges the list's items";
    EXPECT_TRUE(tile("Koffer").hasMenu());
    EXPECT_TRUE(emptyTrash->isVisible());

    // The owner moves the list to the trash, and both devices sync so the member sees the deleted
    // flag.
    finish(owner.lists().listAction("list_delete", listId));
    finish(owner.lists().sync());
    finish(member.lists().sync());
    ASSERT_TRUE(member.list("Urlaub") && member.list("Urlaub")->deleted());
    ASSERT_NE(tile("Urlaub"), nullptr);
    // A trashed list's tile has no menu for the editor, its items leave the trash view, and the
    // empty-trash button hides.
    EXPECT_FALSE(tile("Urlaub").hasMenu()) << "restore and purge are the owner's";
    EXPECT_EQ(tile("Koffer"), nullptr) << "the items of a trashed list cannot be changed";
    EXPECT_FALSE(emptyTrash->isVisible()) << "nothing here the member may purge";
    deleteKeyAsksToLeave(tile("Urlaub"));

    screen.router.go(QStringLiteral("/list/") + QString::fromStdString(listId));
    QLabel* message = nullptr;
    // Several emptyMessage labels may exist under the detail; the last visible one is kept.
    ASSERT_TRUE(waitUntil([&] {
        auto* detail = screen.window.findChild<QWidget*>("listDetail");
        for (auto* label : detail ? detail->findChildren<QLabel*>("emptyMessage") : QList<QLabel*>())
            message = label->isVisible() ? label : message;
        return message != nullptr;
    }, 5s));
    EXPECT_EQ(message->text(), "Its owner can restore it before the deadline.");
    EXPECT_FALSE(screen.window.findChild<QPushButton*>("restoreList")->isVisible());
    QStringList entries;
    for (QAction* action : screen.window.findChild<QToolButton*>("listActions")->menu()->actions())
        entries << action->objectName();
    // On the trashed list the editor's menu is reduced to leaving.
    EXPECT_EQ(entries, QStringList{"leave"});

    // A final sync shows nothing pending and no conflicts, so the member never sent a change the
    // server refused.
    finish(member.lists().sync());
    EXPECT_EQ(member.lists().pendingCount(), 0);
    EXPECT_TRUE(member.lists().conflicts().empty()) << "nothing was sent that the server refused";
    EXPECT_NE(member.list("Urlaub"), nullptr) << "still a member";
}

// The server takes item changes in an archived list from its editors, so its check boxes work as anywhere else.
TEST(WorkspaceSharing, AnEditorChecksAnItemOfTheOwnersArchivedList)
{
    SharedList shared("Vorrat", "Reis", "editor");
    Node& owner = shared.owner;
    Node& member = shared.member;
    // The owner archives the list with archived set to true and syncs to both devices before the
    // editor opens it.
    finish(owner.lists().listAction("list_archive", shared.id, {{"archived", true}}));
    finish(owner.lists().sync());
    finish(member.lists().sync());
    ASSERT_TRUE(member.list("Vorrat")->archived());

    Screen screen(member);
    screen.router.go(QStringLiteral("/list/") + QString::fromStdString(shared.id));
    QModelIndex row;
    ASSERT_TRUE(waitUntil([&] { return (row = pw::test::itemRow(&screen.window, QStringLiteral("Reis"))).isValid(); }, 5s));
    // Clicks the check part of the item's row, as a user ticking the box would.
    pw::test::clickPart(pw::test::itemRows(&screen.window), row, &ItemRowParts::check);
    // The done flag is set locally first; the sync after it must leave nothing pending and no
    // conflict.
    ASSERT_TRUE(waitUntil([&] { return member.item("Vorrat", "Reis")->entry->value("done", false); }, 5s));
    finish(member.lists().sync());
    EXPECT_EQ(member.lists().pendingCount(), 0);
    EXPECT_TRUE(member.lists().conflicts().empty()) << "the server took the change";
    finish(owner.lists().sync());
    // The owner receives the editor's check after its own sync.
    EXPECT_TRUE(owner.item("Vorrat", "Reis")->entry->value("done", false));
}

// People are shown by address: the invitee sees who invited them to which list, the owner the members and the
// pending invitations, one of which the owner withdraws; trashing the shared list warns that its member loses it.
TEST(WorkspaceSharing, InvitationsAndMembersNamePeopleByAddressAndTheOwnerWithdrawsAnInvitation)
{
    SharedList shared("Geteilt", "Brot", "viewer");
    Node& owner = shared.owner;
    // A third account is invited as editor while the viewer stays a member, so the owner has one
    // member and one pending invitation.
    const Json inviteeAccount = confirmedAccount();
    Node invitee;
    invitee.firstDevice(inviteeAccount);
    invitee.openLists(false);
    const Json lookup =
        finish(owner.lists().access("lookup", {{"list_id", shared.id}, {"email", inviteeAccount["email"]}}));
    finish(owner.lists().verifyAndInvite(shared.id, lookup, "editor"));
    finish(invitee.lists().sync());
    ASSERT_EQ(invitee.lists().invitations().size(), 1u);

    Screen inviteeScreen(invitee);
    for (auto* entry : inviteeScreen.window.findChildren<QPushButton*>("sidebar_invitations")) {
        if (entry->isVisible())
            QTest::mouseClick(entry, Qt::LeftButton);
    }
    QDialog* invitations = openDialog(inviteeScreen.window, "invitationsDialog");
    ASSERT_NE(invitations, nullptr);
    // The invitee's dialog names the list and the owner by the owner's address.
    EXPECT_EQ(invitations->findChild<PersonLabel*>("invitationList")->fullText().toStdString(), "Geteilt");
    EXPECT_EQ(invitations->findChild<PersonLabel*>("invitationInviter")->fullText().toStdString(),
              shared.ownerAccount["email"].get<std::string>());
    // The dialog is closed before the owner's screen is opened.
    QTest::mouseClick(invitations->findChild<QPushButton*>("invitationsDialogClose"), Qt::LeftButton);

    Screen ownerScreen(owner);
    ownerScreen.router.go(QStringLiteral("/list/") + QString::fromStdString(shared.id));
    auto* menu = ownerScreen.window.findChild<QToolButton*>("listActions")->menu();
    // Delete is only started, to read its warning; the question is cancelled so the list stays.
    menu->findChild<QAction*>("delete")->trigger();
    QDialog* confirm = openDialog(ownerScreen.window, "confirmDialog");
    ASSERT_NE(confirm, nullptr);
    QStringList texts;
    for (auto* label : confirm->findChildren<QLabel*>())
        texts << label->text();
    // All label texts are joined into the failure message, so a mismatch shows what the dialog
    // actually said.
    EXPECT_TRUE(texts.contains("The list can be restored for 30 days. Its member loses access too.")) << texts.join('|').toStdString();
    QTest::mouseClick(confirm->findChild<QPushButton*>("confirmCancel"), Qt::LeftButton);

    menu->findChild<QAction*>("members")->trigger();
    QDialog* members = openDialog(ownerScreen.window, "membersDialog");
    ASSERT_NE(members, nullptr);
    // The members dialog shows the member and the pending invitee by their addresses.
    EXPECT_EQ(members->findChild<PersonLabel*>("memberAddress")->fullText().toStdString(),
              shared.memberAccount["email"].get<std::string>());
    EXPECT_EQ(members->findChild<PersonLabel*>("invitedAddress")->fullText().toStdString(),
              inviteeAccount["email"].get<std::string>());
    QTest::mouseClick(members->findChild<QPushButton*>("withdrawInvitation"), Qt::LeftButton);
    // The invitee syncs on every poll, because its lists do not sync by themselves, until the
    // withdrawn invitation is gone.
    ASSERT_TRUE(waitUntil([&] {
        finish(invitee.lists().sync());
        return invitee.lists().invitations().empty();
    }, 20s)) << "the invitation was not withdrawn";
}

// A member removed by the owner is told once which list went.
TEST(WorkspaceSharing, AMemberRemovedFromAListIsToldSo)
{
    SharedList shared("Geteilt", "Brot", "editor");
    Screen memberScreen(shared.member);
    // The owner renews the list's key while leaving out the member's user id, which removes the
    // member.
    finish(shared.owner.lists().rotate(shared.id, std::nullopt, shared.member.userId()));
    ASSERT_TRUE(waitUntil([&] {
        // The member's lists do not sync by themselves, so each poll syncs and then checks for the
        // notice.
        finish(shared.member.lists().sync());
        auto* bar = memberScreen.window.findChild<QLabel*>("transientMessage");
        return bar && bar->isVisible() && bar->text() == QStringLiteral("“Geteilt” was removed from your lists.");
    }, 20s)) << "no notice of the removal";
    EXPECT_EQ(shared.member.list("Geteilt"), nullptr);
    // After the notice has been shown, taking the removed lists again yields nothing, so the
    // member is told only once.
    EXPECT_TRUE(shared.member.lists().takeRemovedLists().empty()) << "told once";
}
