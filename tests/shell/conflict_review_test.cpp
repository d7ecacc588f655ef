// The review of conflicts made by two devices of one account over an in-memory server.
#include "features/lists/conflict_review.h"
#include "shared/screen/screen_context.h"
#include "shell_fixture.h"
#include "shared/ui/theme.h"
#include "support/fake_list_server.h"
#include "support/repository_fixture.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::runTask;
using Fixture = pw::test::RepositoryFixture;

namespace {

// Waits up to qWaitFor's default timeout for a visible dialog with that name. The wait's result is
// ignored because the return checks again; it gives null when the dialog never showed.
QDialog* shownDialog(QWidget& window, const char* name)
{
    QDialog* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = window.findChild<QDialog*>(name)) && found->isVisible(); });
    return found && found->isVisible() ? found : nullptr;
}

} // namespace

// Two devices of one account make two conflicting pairs of changes: a check against a trash, and a
// rename against a rename plus a note. The test resolves the first conflict by applying the change
// and the second with the keep button.
TEST(ConflictReview, EveryRowNamesItsListAndItemAndACheckOfATrashedItemIsAppliedByRestoringIt)
{
    Fixture a{true};
    // A second device on the same account as `a`, so both sync the same lists.
    Fixture b{Fixture::OtherDevice{a}};
    // The server reads the time from a's clock.
    test::FakeListServer server{a.clock};
    server.connect(*a.client);
    server.connect(*b.client);
    runTask(a.repository->create({{"name", "Groceries"}}, {{{"name", "Apples"}}, {{"name", "Pears"}}}));
    // Both devices sync after the list is created, so b holds both items before it changes them.
    runTask(a.repository->sync());
    runTask(b.repository->sync());
    const std::string listId = a.list("Groceries").id();
    const std::string apples = Fixture::item(a.list("Groceries"), "Apples").id();
    const std::string pears = Fixture::item(a.list("Groceries"), "Pears").id();
    // b trashes Apples and renames Pears to Nashi with a note, then syncs, so the server holds b's
    // state.
    runTask(b.repository->itemAction("item_delete", listId, apples));
    runTask(b.repository->saveItem(listId, {{"name", "Nashi"}, {"note", "reif"}}, pears));
    runTask(b.repository->sync());
    server.offline = true; // both of a's changes are made before it hears of b's
    runTask(a.repository->setItemDone(listId, apples, true));
    runTask(a.repository->saveItem(listId, {{"name", "Birnen"}}, pears));
    runTask(a.repository->sync());
    server.offline = false;
    // The second sync meets b's changes and records two conflicts: a's check of Apples and a's
    // rename of Pears.
    runTask(a.repository->sync());
    ASSERT_EQ(a.repository->conflicts().size(), 2u);

    test::FakeLinks links;
    test::FakeClipboard clipboard;
    test::FakeVerification verification;
    test::FakeFileChooser files;
    QWidget window;
    new ScreenContext(&window, *a.repository, ScreenServices{links, clipboard, verification, files, nullptr, nullptr, {}, {}});
    ui::applyTheme(&window, ui::Brightness::light);
    window.resize(800, 600);
    window.show();
    // The review runs as a task that is held until the dialogs close, and then run to its end.
    auto review = reviewConflicts(&window);
    const QPointer<QDialog> pending = shownDialog(window, "conflictsDialog");
    ASSERT_NE(pending, nullptr);
    // Every visible button needs either visible text or an accessible name.
    for (QPushButton* button : pending->findChildren<QPushButton*>()) {
        if (button->isVisible()) {
            EXPECT_FALSE(button->text().isEmpty() && button->accessibleName().isEmpty()) << "a button without a label";
        }
    }
    const auto rows = pending->findChildren<QPushButton*>("conflict");
    ASSERT_EQ(rows.size(), 2);
    // The rows name the list and the item as the server has it, so Pears appears as "Nashi".
    EXPECT_EQ(rows[0]->accessibleName(), "Concurrent edit");
    EXPECT_EQ(rows[0]->accessibleDescription(), "Item “Apples” in “Groceries”");
    EXPECT_EQ(rows[1]->accessibleDescription(), "Item “Nashi” in “Groceries”");

    QTest::mouseClick(rows[0], Qt::LeftButton);
    QDialog* dialog = shownDialog(window, "reviewDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("reviewSubject")->text(), "Item “Apples” in “Groceries”");
    EXPECT_EQ(dialog->findChild<QLabel*>("reviewSituation")->text(),
              "On the server, this item was moved to the trash in the meantime. Applying your change restores it.");
    auto* apply = dialog->findChild<QPushButton*>("reviewDialogAccept");
    ASSERT_TRUE(apply->isVisible());
    QTest::mouseClick(apply, Qt::LeftButton);
    // Applying closes the review dialog and the list of conflicts together. Only after that does
    // the task end, leaving one conflict.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pending; })) << "a decision closes both dialogs";
    runTask(std::move(review));
    ASSERT_EQ(a.repository->conflicts().size(), 1u);
    runTask(a.repository->sync());
    const EntryData& restored = Fixture::item(a.list("Groceries"), "Apples");
    // The synced result shows Apples back from the trash with a's check kept.
    EXPECT_FALSE(restored.deleted());
    EXPECT_EQ((*restored.entry)["done"], true);

    // The rename against a rename and a note: only the field a changed is named as a difference.
    review = reviewConflicts(&window);
    const QPointer<QDialog> again = shownDialog(window, "conflictsDialog");
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(again->findChild<QPushButton*>("conflict"), Qt::LeftButton);
    dialog = shownDialog(window, "reviewDialog");
    ASSERT_NE(dialog, nullptr);
    // Neither side trashed this item, so no situation sentence shows.
    EXPECT_FALSE(dialog->findChild<QLabel*>("reviewSituation")->isVisibleTo(dialog));
    const QString text = dialog->findChild<QTextBrowser*>("reviewText")->toPlainText();
    // b's note is not listed among the differences, because a changed only the name.
    EXPECT_TRUE(text.endsWith("Differences\nName: “Birnen” instead of “Nashi”")) << text.toStdString();
    QTest::mouseClick(dialog->findChild<QPushButton*>("reviewDialogKeep"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again; }));
    runTask(std::move(review));
    // Keeping the other version still resolves the conflict, so none remain.
    EXPECT_TRUE(a.repository->conflicts().empty());
}
