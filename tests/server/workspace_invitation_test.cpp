// The workspace of an account that another account invites to a list, over the real server: the badge, the
// invitations dialog, the safety-code check and the accepted list under "Shared with me".
#include "client_e2e_support.h"
#include "features/lists/list_tile.h"
#include "features/lists/workspace.h"
#include "main/router.h"
#include "shared/ui/theme.h"
#include "shell/shell_fixture.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pw;
using namespace pw::e2e;

namespace {

QDialog* openDialog(QWidget& window, const char* name)
{
    QDialog* found = nullptr;
    // Polls for up to ten seconds for a dialog with this object name that is shown, then checks
    // visibility again, so it returns null both when the dialog never appeared and when it was
    // closed again by the end, and callers can assert on the result.
    waitUntil([&] {
        found = window.findChild<QDialog*>(name);
        return found && found->isVisible();
    }, 10s);
    return found && found->isVisible() ? found : nullptr;
}

// Picks the invitation and answers the safety-code dialog with `code`.
void answerInvitation(QWidget& window, const QString& code)
{
    // More than one sidebar entry may carry this name; only the visible ones are clicked, which
    // opens the invitations dialog.
    for (auto* entry : window.findChildren<QPushButton*>("sidebar_invitations")) {
        if (entry->isVisible())
            QTest::mouseClick(entry, Qt::LeftButton);
    }
    // Each dialog is awaited before anything inside it is clicked: invitations list, then the
    // shared-list dialog, then the safety-code dialog. A failed ASSERT here returns from this
    // helper only, so the test itself then fails on its own later waits.
    QDialog* invitations = openDialog(window, "invitationsDialog");
    ASSERT_NE(invitations, nullptr);
    QTest::mouseClick(invitations->findChild<QPushButton*>("invitation"), Qt::LeftButton);
    QDialog* shared = openDialog(window, "sharedListDialog");
    ASSERT_NE(shared, nullptr);
    QTest::mouseClick(shared->findChild<QPushButton*>("sharedListDialogVerify"), Qt::LeftButton);
    QDialog* safety = openDialog(window, "safetyCodeDialog");
    ASSERT_NE(safety, nullptr);
    QTest::keyClicks(safety->findChild<QPlainTextEdit*>("safetyCodeField"), code);
    QTest::mouseClick(safety->findChild<QPushButton*>("safetyCodeDialogAccept"), Qt::LeftButton);
}

} // namespace

TEST(WorkspaceInvitations, AnInviteeChecksTheSafetyCodeAndFindsTheListSharedWithThem)
{
    // Two fresh confirmed accounts, each on its own first device against the real server; both
    // open their lists before the member's workspace is built on the member's repository.
    const Json ownerAccount = confirmedAccount();
    const Json memberAccount = confirmedAccount();
    Node owner, member;
    owner.firstDevice(ownerAccount);
    member.firstDevice(memberAccount);
    owner.openLists();
    member.openLists();

    test::FakeLinks links;
    test::FakeClipboard clipboard;
    test::FakeVerification verification;
    test::FakeFileChooser files;
    Router router;
    QWidget window;
    ui::applyTheme(&window, ui::Brightness::light);
    auto* layout = new QVBoxLayout(&window);
    // The navigation callback forwards to the same router whose route is handed to the workspace,
    // so links the workspace follows change the route it shows.
    ScreenServices services{links, clipboard, verification, files, nullptr, &member.device.auth(),
                            [&router](const QString& location) { router.go(location); }, [] {}, nullptr};
    auto* workspace = new Workspace(member.lists(), router.route(), std::move(services), &window);
    layout->addWidget(workspace);
    window.resize(1200, 800);
    window.show();
    QLabel* badge = nullptr;
    // Several labels may carry this name; the last one whose parent is visible is kept. Before any
    // invitation exists it must be hidden.
    for (auto* candidate : window.findChildren<QLabel*>("invitationBadge"))
        badge = candidate->parentWidget()->isVisible() ? candidate : badge;
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());

    finish(owner.lists().create({{"name", "Geteilt"}}, {{{"name", "Brot"}}}));
    finish(owner.lists().sync()); // the server must know the list before anyone is invited to it
    const std::string listId = owner.list("Geteilt")->id();
    // The owner looks the member up by email for this list, and that lookup result is passed
    // unchanged to verifyAndInvite with the role "editor".
    const Json lookup = finish(owner.lists().access("lookup", {{"list_id", listId}, {"email", memberAccount["email"]}}));
    finish(owner.lists().verifyAndInvite(listId, lookup, "editor"));
    // The badge shows only once the member's device has received the invitation over the server,
    // hence the longer wait; with one pending invitation it reads "1".
    ASSERT_TRUE(waitUntil([&] { return badge->isVisible(); }, 20s)) << "no badge for the invitation";
    EXPECT_EQ(badge->text(), "1");

    // A wrong code accepts nothing.
    answerInvitation(window, QStringLiteral("0000 1111"));
    // A mismatching code is reported through the transient message bar, and the invitation stays
    // pending, so the count is still one.
    ASSERT_TRUE(waitUntil([&] {
        auto* bar = window.findChild<QLabel*>("transientMessage");
        return bar && bar->isVisible() && bar->text() == "The safety code does not match.";
    }, 10s));
    EXPECT_EQ(member.lists().invitations().size(), 1u);

    // The right one, typed in capitals as it is shown, accepts.
    const QString code = QString::fromStdString(owner.crypto.fingerprint(owner.userId(), owner.publicKeys())).toUpper();
    answerInvitation(window, code);
    // Accepting pulls the list into the member's repository; after that the second group is titled
    // "Shared with me" and the badge hides because no invitation is left.
    ASSERT_TRUE(waitUntil([&] { return member.list("Geteilt") != nullptr; }, 20s)) << "the list never arrived";
    ASSERT_TRUE(waitUntil([&] {
        auto* shared = window.findChild<QLabel*>("groupTitle2");
        return shared && shared->isVisible() && shared->text() == "Shared with me" && !badge->isVisible();
    }, 10s));
    bool tileShown = false;
    // At least one visible tile must show the accepted list's name.
    for (auto* tile : window.findChildren<ListTile*>())
        tileShown = tileShown || (tile->isVisible() && tile->content().title == "Geteilt");
    EXPECT_TRUE(tileShown);
}
