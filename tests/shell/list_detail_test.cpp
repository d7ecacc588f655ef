// The list detail and the editors driven through their widgets, over a real local-mode repository.
#include "core/model/item_order.h"
#include "features/lists/list_detail.h"
#include "shell/item_rows.h"
#include "shell/workspace_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>

using namespace pw;
using pw::test::whenOpen;

namespace {

// Rows are found by their shown title, so every lookup depends on the title format, such as "2 ×
// Brot" for an item with quantity 2.
class ListDetailTest : public test::WorkspaceFixture {
protected:
    // Creates the list with empty content and the given items, then routes to its detail page;
    // returns the list's id.
    std::string open(const std::string& name, std::vector<Json> items = {})
    {
        const std::string id = create(name, Json::object(), std::move(items));
        router.go(QStringLiteral("/list/") + QString::fromStdString(id));
        return id;
    }

    // Null when no item view is visible; the helpers below dereference it, so they need an open
    // detail page.
    ItemRowsView* view() const { return test::itemRows(workspace); }

    // The row of the item titled `title`, or an invalid index.
    QModelIndex row(const std::string& title) const { return test::itemRow(workspace, QString::fromStdString(title)); }
    // Needs a row that exists: an invalid index has row -1.
    const ItemRow& rowOf(const std::string& title) const { return view()->rows()->row(row(title).row()); }

    // By default the click lands on the row's text, which opens the entry editor in these tests;
    // &ItemRowParts::check ticks the box instead.
    void click(const std::string& title, QRect ItemRowParts::*part = &ItemRowParts::text)
    {
        test::clickPart(view(), row(title), part);
    }

    // The keyboard on a row.
    void focus(const std::string& title)
    {
        // Focus comes first, then the current index, so keys sent to the view act on this row.
        view()->setFocus();
        view()->setCurrentIndex(row(title));
    }

    // True only when the view has the focus and its current row is this one.
    bool focused(const std::string& title) const { return view()->hasFocus() && view()->currentIndex() == row(title); }

    // The open rows top to bottom.
    std::vector<std::string> openTitles() const { return rowTitles(true); }

    // The shown rows top to bottom, all or only those of open items.
    std::vector<std::string> rowTitles(bool openOnly = false) const
    {
        std::vector<std::string> titles;
        // With no visible view the loop runs over an empty vector. Heading rows are always left
        // out; done rows only when openOnly is set.
        for (const ItemRow& shown : view() ? view()->rows()->rows() : std::vector<ItemRow>()) {
            if (!shown.heading() && !(openOnly && shown.done))
                titles.push_back(shown.title.toStdString());
        }
        return titles;
    }

    QDialog* dialog(const char* name) const
    {
        QDialog* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = window.findChild<QDialog*>(name)) && found->isVisible(); });
        return found && found->isVisible() ? found : nullptr;
    }

    // The title of the row under a point of the window, as the pointer finds it.
    std::string titleAt(const QPoint& at) const
    {
        // The topmost widget at the point must be the viewport itself, so a point covered by
        // anything else reads as no row.
        if (window.childAt(at) != view()->viewport())
            return "(no row)";
        // The window point is mapped into viewport coordinates before indexAt.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFrom(&window, at));
        return index.isValid() ? view()->rows()->row(index.row()).title.toStdString() : "(no row)";
    }

    bool done(const std::string& list, const std::string& item) const
    {
        // Reads the done flag saved in the repository, not the view's state; an entry without one
        // counts as not done.
        return test::RepositoryFixture::item(f.list(list), item).entry->value("done", false);
    }

    // The open items of a list in the order it holds them.
    std::vector<std::string> savedOrder(const std::string& list) const
    {
        std::vector<std::string> names;
        // itemOrder gives the list's open items in its saved order; an item without a name adds an
        // empty string.
        for (const EntryData* item : itemOrder(f.list(list)).open)
            names.push_back(item->entry->value("name", ""));
        return names;
    }

    QStringList menuEntries() const
    {
        QStringList names;
        // The object names of the list actions menu, in menu order.
        for (QAction* action : named<QToolButton>("listActions")->menu()->actions())
            names << action->objectName();
        return names;
    }
};

} // namespace

TEST_F(ListDetailTest, CheckingEditingAndTrashingWithUndo)
{
    const std::string id = open("Einkauf", {{{"name", "Milch"}, {"position", 0}}, {{"name", "Brot"}, {"position", 1}, {"quantity", 2}}});
    // Brot has quantity 2, so its title reads "2 × Brot".
    EXPECT_EQ(openTitles(), (std::vector<std::string>{"Milch", "2 × Brot"}));
    EXPECT_EQ(named<QLabel>("completionText")->text(), "0 of 2 done");

    // A persistent index follows its row through model changes; comparing it with a fresh lookup
    // shows the row was kept, not removed and inserted again.
    const QPersistentModelIndex brot(row("2 × Brot"));
    click("Milch", &ItemRowParts::check);
    // Waits on the saved state of items[0], Milch, the first item created.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Einkauf").items[0].entry->value("done", false); }));
    EXPECT_EQ(row("2 × Brot"), QModelIndex(brot)) << "the other row is kept, not made again";
    EXPECT_EQ(openTitles(), std::vector<std::string>{"2 × Brot"});
    auto* completed = named<QPushButton>("completedToggle");
    ASSERT_TRUE(completed->isVisible());
    EXPECT_EQ(completed->text(), "Completed (1)");
    EXPECT_FALSE(row("Milch").isValid()) << "the completed section starts closed";
    // Opening the completed section brings the checked Milch row back into view.
    QTest::mouseClick(completed, Qt::LeftButton);
    ASSERT_TRUE(row("Milch").isValid());
    EXPECT_EQ(named<QLabel>("completionText")->text(), "1 of 2 done");

    // Editing: the quantity with a comma, the note.
    click("2 × Brot");
    QDialog* editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLineEdit*>("entryEditorName")->text(), "Brot");
    auto* quantity = editor->findChild<QLineEdit*>("entryEditorQuantity");
    // "1,5" with a comma is stored as 1.5, as the new title "1.5 × Brot" shows.
    quantity->setText(QStringLiteral("1,5"));
    editor->findChild<QPlainTextEdit*>("entryEditorNote")->setPlainText(QStringLiteral("Vollkorn"));
    // Priority index 2 shows as "Urgent" in the row's subtitle below.
    editor->findChild<QComboBox*>("entryEditorPriority")->setCurrentIndex(2);
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("1.5 × Brot").isValid(); }));
    EXPECT_EQ(rowOf("1.5 × Brot").subtitle, "Urgent");
    EXPECT_TRUE(rowOf("1.5 × Brot").hasNote);
    EXPECT_EQ((*f.list("Einkauf").items[1].entry)["position"], 1) << "an edited item keeps its place";

    // To the trash with the keyboard, and back with the message's undo.
    focus("1.5 × Brot");
    // Delete trashes the focused row; the transient message's action then restores it.
    QTest::keyClick(view(), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Einkauf").items[1].deleted(); }));
    auto* undo = window.findChild<QPushButton*>("transientMessageAction");
    ASSERT_TRUE(undo && undo->isVisible());
    QTest::mouseClick(undo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.list("Einkauf").items[1].deleted(); }));
    (void)id;
}

TEST_F(ListDetailTest, ArchivingOffersUndo)
{
    open("Alt");
    // Archiving through the menu shows "List archived." with an Undo button that takes the archive
    // back.
    named<QToolButton>("listActions")->menu()->findChild<QAction*>("archive")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Alt").archived(); }));
    EXPECT_EQ(message(), "List archived.");
    auto* undo = window.findChild<QPushButton*>("transientMessageAction");
    ASSERT_TRUE(undo && undo->isVisible());
    EXPECT_EQ(undo->text(), "Undo");
    QTest::mouseClick(undo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.list("Alt").archived(); }));
}

// Its items change as in any list the user may edit (the server takes them): checking them too.
TEST_F(ListDetailTest, AnArchivedListChecksItsItems)
{
    const std::string id = open("Alt", {{{"name", "Milch"}}});
    // The list is archived through the repository directly; its rows must still be checkable, and
    // a click on the box must stick.
    test::runTask(f.repository->listAction("list_archive", id, {{"archived", true}}));
    ASSERT_TRUE(row("Milch").flags() & Qt::ItemIsUserCheckable);
    click("Milch", &ItemRowParts::check);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done("Alt", "Milch"); })) << "checked, not snapped back";
}

TEST_F(ListDetailTest, TheEntryEditorSaysWhatIsWrongAndCancellingChangesNothing)
{
    open("Einkauf");
    QTest::mouseClick(named<QPushButton>("fab"), Qt::LeftButton);
    QDialog* editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    // A name of spaces counts as empty and "viele" is no number, so Save has to keep the editor
    // open with both errors.
    editor->findChild<QLineEdit*>("entryEditorName")->setText(QStringLiteral("   "));
    editor->findChild<QLineEdit*>("entryEditorQuantity")->setText(QStringLiteral("viele"));
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorSave"), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->findChild<QLabel*>("entryEditorNameError")->text(), "Enter a name.");
    EXPECT_TRUE(editor->findChild<QLabel*>("entryEditorNameError")->isVisible());
    EXPECT_EQ(editor->findChild<QLabel*>("entryEditorQuantityError")->text(), "Enter a positive number.");
    // Cancel after a failed Save writes nothing, so the list stays empty.
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorCancel"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(f.list("Einkauf").items.empty());

    // A new item goes after every item, the trash's included.
    test::runTask(f.repository->saveItem(f.list("Einkauf").id(), {{"name", "alt"}, {"position", 7}}));
    test::runTask(f.repository->itemAction("item_delete", f.list("Einkauf").id(), f.list("Einkauf").items[0].id()));
    QTest::mouseClick(named<QPushButton>("fab"), Qt::LeftButton);
    editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    // The spaces around the name are trimmed to "neu", and Return in the name field saves.
    QTest::keyClicks(editor->findChild<QLineEdit*>("entryEditorName"), QStringLiteral("  neu  "));
    QTest::keyClick(editor->findChild<QLineEdit*>("entryEditorName"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Einkauf").items.size() == 2; }));
    const Json& added = *f.list("Einkauf").items[1].entry;
    EXPECT_EQ(added["name"], "neu");
    EXPECT_EQ(added["position"], 8);
    // A new item without these fields gets a null quantity, normal priority and not done.
    EXPECT_TRUE(added["quantity"].is_null());
    EXPECT_EQ(added["priority"], "normal");
    EXPECT_EQ(added["done"], false);
}

TEST_F(ListDetailTest, TheEntryEditorChecksTheQuantityAsItIsTypedAndSavesFromTheNoteWithCtrlEnter)
{
    open("Einkauf");
    QTest::mouseClick(named<QPushButton>("fab"), Qt::LeftButton);
    QDialog* editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    // The scroll bar and the height are captured to show that an error line neither grows the
    // dialog nor makes it scroll.
    QScrollBar* scrolling = editor->findChild<QScrollArea*>()->verticalScrollBar();
    const int height = editor->height();
    auto* quantity = editor->findChild<QLineEdit*>("entryEditorQuantity");
    auto* error = editor->findChild<QLabel*>("entryEditorQuantityError");
    // "2x" is not a number; processEvents lets the check on changed text run.
    QTest::keyClicks(quantity, QStringLiteral("2x"));
    QApplication::processEvents();
    EXPECT_TRUE(error->isVisible()) << "the error waits for Save";
    // The error text also becomes the field's accessible description, so a screen reader reads it.
    EXPECT_EQ(quantity->accessibleDescription(), "Enter a positive number.");
    EXPECT_FALSE(scrolling->isVisible()) << "the error pushed the fields into a scrolling area";
    EXPECT_EQ(editor->height(), height);
    // Backspace leaves "2", a valid number, so the error hides and the description clears.
    QTest::keyClick(quantity, Qt::Key_Backspace);
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(quantity->accessibleDescription().isEmpty());

    QTest::keyClicks(editor->findChild<QLineEdit*>("entryEditorName"), QStringLiteral("Milch"));
    auto* note = editor->findChild<QPlainTextEdit*>("entryEditorNote");
    EXPECT_GE(note->viewport()->height(), 3 * note->fontMetrics().lineSpacing()) << "the note shows a few lines";
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("fettarm"));
    // Plain Return adds a line break to the note; Ctrl+Return saves the editor from inside it.
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, QStringLiteral("bio"));
    QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Einkauf").items.size() == 1; }));
    const Json& added = *f.list("Einkauf").items[0].entry;
    EXPECT_EQ(added["note"], "fettarm\nbio");
    EXPECT_EQ(added["quantity"], 2);
}

TEST_F(ListDetailTest, AltArrowsReorderOpenItemsKeepingTheirPositionValues)
{
    // d is done and keeps its position 3; the open items a, b, c hold positions 0, 1 and 5.
    open("Reihe", {{{"name", "a"}, {"position", 0}}, {{"name", "b"}, {"position", 1}}, {{"name", "c"}, {"position", 5}},
                   {{"name", "d"}, {"position", 3}, {"done", true}}});
    EXPECT_EQ(openTitles(), (std::vector<std::string>{"a", "b", "c"}));
    // The rows move at once; the list's order follows once its saves are done.
    const auto moved = [&](const std::vector<std::string>& titles) {
        // The view must show the new order, and the repository must hold it once its saves are
        // done.
        return QTest::qWaitFor([&] { return openTitles() == titles && savedOrder("Reihe") == titles; });
    };
    focus("c");
    QTest::keyClick(view(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(moved({"a", "c", "b"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused("c"); })) << "the keyboard stays on the moved item";
    QTest::keyClick(view(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(moved({"c", "a", "b"}));
    EXPECT_TRUE(focused("c"));
    std::map<std::string, std::int64_t> positions;
    for (const auto& item : f.list("Reihe").items)
        positions[(*item.entry)["name"]] = (*item.entry)["position"];
    // Reordering hands out the open items' own positions 0, 1, 5 in the new order: a c b gives a0
    // c1 b5, then c a b gives c0 a1 b5. d, done, keeps 3.
    EXPECT_EQ(positions, (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 5}, {"c", 0}, {"d", 3}}));
}

TEST_F(ListDetailTest, TheMenuOffersWhatTheListAllowsAndDuplicatesWithItems)
{
    open("Vorlage", {{{"name", "eins"}, {"done", true}}, {{"name", "zwei"}}});
    // In local mode the menu has no sharing entries.
    EXPECT_EQ(menuEntries(), (QStringList{"edit", "duplicate", "archive", "completion-count", "reset", "export", "delete"}))
        << "local mode: no sharing";
    named<QToolButton>("listActions")->menu()->findChild<QAction*>("duplicate")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->lists().size() == 2; }));
    // The duplicate is named "Vorlage (copy)" and carries both items.
    const ListViewData& copy = f.list("Vorlage (copy)");
    ASSERT_EQ(copy.items.size(), 2u);
    EXPECT_TRUE(test::RepositoryFixture::item(copy, "eins").entry->value("done", false)) << "done states are copied";

    // completion-count toggles the completion bar, which must then be hidden.
    named<QToolButton>("listActions")->menu()->findChild<QAction*>("completion-count")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !named<QWidget>("completionBar")->isVisibleTo(&window); }));

    // The handler is registered before delete is triggered, so it accepts the confirmation as soon
    // as the dialog opens.
    whenOpen(window, "confirmDialog", [](QDialog& confirm) {
        QTest::mouseClick(confirm.findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
    });
    named<QToolButton>("listActions")->menu()->findChild<QAction*>("delete")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Vorlage").deleted(); }));
    // A trashed list's page shows restoreList, hides the favourite button and leaves only export
    // in the menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return named<QPushButton>("restoreList") && named<QPushButton>("restoreList")->isVisible(); }));
    EXPECT_FALSE(named<QToolButton>("favorite")->isVisible());
    EXPECT_EQ(menuEntries(), QStringList{"export"});
    QTest::mouseClick(named<QPushButton>("restoreList"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.list("Vorlage").deleted(); }));
}

TEST_F(ListDetailTest, TheListEditorChecksTheNameAndKeepsOtherFields)
{
    // The content has an icon the editor does not know and a field it has no control for; both
    // must survive a save.
    const std::string id = create("Alt", {{"icon", "unknown-icon"}, {"extra", 42}});
    router.go(QStringLiteral("/list/") + QString::fromStdString(id));
    named<QToolButton>("listActions")->menu()->findChild<QAction*>("edit")->trigger();
    QDialog* editor = dialog("listEditor");
    ASSERT_NE(editor, nullptr);
    auto* name = editor->findChild<QLineEdit*>("listEditorName");
    EXPECT_EQ(name->text(), "Alt");
    // A name of spaces is refused with its error message.
    name->setText(QStringLiteral("  "));
    QTest::mouseClick(editor->findChild<QPushButton*>("listEditorSave"), Qt::LeftButton);
    EXPECT_EQ(editor->findChild<QLabel*>("listEditorNameError")->text(), "Give the list a name.");
    // " Neu " is saved trimmed as "Neu", with color_2's colour.
    name->setText(QStringLiteral(" Neu "));
    QTest::mouseClick(editor->findChild<QAbstractButton*>("color_2"), Qt::LeftButton);
    QTest::mouseClick(editor->findChild<QPushButton*>("listEditorSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->lists()[0].list->value("name", "") == "Neu"; }));
    const Json& content = *f.repository->lists()[0].list;
    EXPECT_EQ(content["icon"], "unknown-icon") << "an unknown icon is kept when no other is chosen";
    EXPECT_EQ(content["color"], 0xFF784D93u);
    EXPECT_EQ(content["extra"], 42);
    // The editor saves an empty description when the list had none.
    EXPECT_EQ(content["description"], "");
}

// What changes while an editor is open (on another device, or through a desktop panel) is not overwritten by the
// fields the user left alone.
TEST_F(ListDetailTest, EditorsSaveOnlyTheirOwnEditsOverWhatChangedMeanwhile)
{
    const std::string id = open("Einkauf", {{{"name", "Brot"}, {"note", "alt"}}});
    const std::string item = f.list("Einkauf").items[0].id();
    click("Brot");
    QDialog* editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    // The item is renamed outside the editor while it is open; the editor changes only the
    // quantity, so the new name must stay.
    test::runTask(f.repository->saveItem(id, {{"name", "Vollkornbrot"}, {"note", "alt"}}, item));
    editor->findChild<QLineEdit*>("entryEditorQuantity")->setText(QStringLiteral("2"));
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Einkauf").items[0].entry->value("quantity", Json()) == 2; }));
    EXPECT_EQ((*f.list("Einkauf").items[0].entry)["name"], "Vollkornbrot");

    named<QToolButton>("listActions")->menu()->findChild<QAction*>("edit")->trigger();
    editor = dialog("listEditor");
    ASSERT_NE(editor, nullptr);
    // The same for the list editor: the outside rename stays and only the colour chosen in the
    // editor changes.
    test::runTask(f.repository->updateList(id, {{"name", "Wocheneinkauf"}}));
    QTest::mouseClick(editor->findChild<QAbstractButton*>("color_2"), Qt::LeftButton);
    QTest::mouseClick(editor->findChild<QPushButton*>("listEditorSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->lists()[0].color() == 0xFF784D93u; }));
    EXPECT_EQ((*f.repository->lists()[0].list)["name"], "Wocheneinkauf");
}

TEST_F(ListDetailTest, ContentTooLargeForTheServerIsRefusedInTheEditorBeforeAnythingIsQueued)
{
    // The "imported" field of 60000 characters makes the item content too large for the server.
    open("Groß", {{{"name", "Anhang"}, {"imported", std::string(60000, 'x')}}});
    // The row's version before the attempt; an unchanged version afterwards shows that nothing was
    // queued.
    const std::int64_t version = f.list("Groß").items[0].row->value("version", std::int64_t{0});
    click("Anhang");
    QDialog* editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    editor->findChild<QLineEdit*>("entryEditorName")->setText(QStringLiteral("Anhang 2"));
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorSave"), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->findChild<QLabel*>("entryEditorTooLarge")->isVisible());
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorCancel"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ((*f.list("Groß").items[0].entry)["name"], "Anhang");
    EXPECT_EQ(f.list("Groß").items[0].row->value("version", std::int64_t{0}), version);
}

// Item content is sealed by whoever wrote it (another member, another version of the app): members of another type
// read as missing, and the list still shows and opens.
TEST_F(ListDetailTest, ItemContentOfAnotherShapeShowsAsEmptyFields)
{
    // The first item's fields have the wrong JSON types; its name 5 shows as an empty title, and
    // position 1e300 sorts it after Brot at -1e300.
    open("Fremd", {{{"name", 5}, {"position", 1e300}, {"note", Json::array()}, {"priority", Json::object()},
                    {"quantity", "viele"}, {"done", "ja"}},
                   {{"name", "Brot"}, {"position", -1e300}}});
    EXPECT_EQ(openTitles(), (std::vector<std::string>{"Brot", ""}));
    // The row is found by its empty title.
    click("");
    QDialog* editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLineEdit*>("entryEditorName")->text(), "");
    EXPECT_EQ(editor->findChild<QPlainTextEdit*>("entryEditorNote")->toPlainText(), "");
    editor->reject();
}

// Another device checks the first item while the pointer rests on the second one's check box: nothing moves under
// the pointer, so the click that follows checks the second item. The user's own check moves rows as before, and
// what waited is shown once the pointer leaves the items.
TEST_F(ListDetailTest, ARemoteChangeMovesNoRowUnderThePointer)
{
    const std::string id = open("Reihe", {{{"name", "a"}, {"position", 0}}, {{"name", "b"}, {"position", 1}},
                                          {{"name", "c"}, {"position", 2}}, {{"name", "d"}, {"position", 3}}});
    // The middle of b's check box, mapped into window coordinates so the pointer and titleAt use
    // the same point.
    const QPoint at = view()->viewport()->mapTo(&window, test::partOf(view(), row("b"), &ItemRowParts::check));
    QTest::mouseMove(&window, at);
    // A change from outside checks a while the pointer rests on b; the short wait lets it arrive.
    test::runTask(f.repository->setItemDone(id, f.list("Reihe").items[0].id(), true));
    QTest::qWait(1);
    EXPECT_EQ(titleAt(at), "b");
    // All four rows stay where they were, and a shows its done state in place.
    ASSERT_EQ(rowTitles(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(rowOf("a").done) << "the checked row shows its state in place";
    // The click at the same point must check b, not c, which would have moved under the pointer.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done("Reihe", "b"); }));
    EXPECT_FALSE(done("Reihe", "c"));
    // The user's own check applies at once, together with the waiting one: a and b leave the open
    // rows, and with the completed group closed only c and d remain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTitles() == std::vector<std::string>{"c", "d"}; }))
        << "the user's own check moves rows at once";

    const std::string under = titleAt(at);
    ASSERT_NE(under, "(no row)");
    // A second outside check, of c, must again leave the same row under the pointer.
    test::runTask(f.repository->setItemDone(id, f.list("Reihe").items[2].id(), true));
    QTest::qWait(1);
    EXPECT_EQ(titleAt(at), under);
    // Moving the pointer over the overview releases the held change, so only d is left.
    QTest::mouseMove(&window, named<QWidget>("overview")->mapTo(&window, QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTitles() == std::vector<std::string>{"d"}; }))
        << "shown once the pointer is gone";
}

// However "New item" is started, one editor opens with the keyboard in its name field, and what the user types
// lands there. After a double click the desktop gives the clicked window the focus, as X11 does for a click on a
// window that lacks it; the editor takes it back.
TEST_F(ListDetailTest, TheNewItemEditorOpensOnceWithTheKeyboardInItsName)
{
    open("Einkauf");
    auto* fab = named<QPushButton>("fab");
    const QPoint at = fab->mapTo(&window, fab->rect().center());
    // Three ways to start a new item, each run from an active main window.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"click", [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }},
        {"double click", [&] {
             QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
             // After the double click the main window asks for activation, as the desktop does;
             // the editor must take the focus back.
             window.windowHandle()->requestActivate();
             QCoreApplication::processEvents();
         }},
        {"Ctrl+N", [&] { QTest::keyClick(window.windowHandle(), Qt::Key_N, Qt::ControlModifier); }},
    };
    for (const auto& [way, start] : ways) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        start();
        QDialog* editor = dialog("entryEditor");
        ASSERT_NE(editor, nullptr) << way;
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == editor->windowHandle(); })) << way;
        // Exactly one editor must be visible, so a double click opens no second one.
        int open = 0;
        for (auto* candidate : window.findChildren<QDialog*>("entryEditor"))
            open += candidate->isVisible() ? 1 : 0;
        EXPECT_EQ(open, 1) << way;
        for (const char key : std::string("Milch"))
            QTest::keyClick(QGuiApplication::focusWindow(), key);
        EXPECT_EQ(editor->findChild<QLineEdit*>("entryEditorName")->text(), "Milch") << way;
        // Every editor is rejected and deleted, so the next round's lookup finds only a new one.
        for (auto* candidate : window.findChildren<QDialog*>("entryEditor"))
            candidate->reject();
        QTest::qWait(1);
        qDeleteAll(window.findChildren<QDialog*>("entryEditor"));
    }
    // No round saves anything, so the list stays empty.
    EXPECT_TRUE(f.list("Einkauf").items.empty());
}

// Space checks the row with the keyboard on it: the keyboard stays in the items, on the row that takes its place
// while the completed group is closed (so Delete acts on it), on the checked row itself while the group is open.
TEST_F(ListDetailTest, TheKeyboardStaysOnACheckedRow)
{
    open("Reihe", {{{"name", "a"}, {"position", 0}}, {{"name", "b"}, {"position", 1}}, {{"name", "c"}, {"position", 2}},
                   {{"name", "d"}, {"position", 3}}});
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focus("b");
    // Space checks b; with the completed group closed, c takes its place and the keyboard, so
    // Delete trashes c.
    QTest::keyClick(view(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openTitles() == std::vector<std::string>{"a", "c", "d"}; }));
    EXPECT_TRUE(done("Reihe", "b"));
    EXPECT_TRUE(focused("c")) << "the keyboard is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    QTest::keyClick(view(), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::RepositoryFixture::item(f.list("Reihe"), "c").deleted(); }));

    // With the completed group open, the checked row stays in view and keeps the keyboard.
    QTest::mouseClick(named<QPushButton>("completedToggle"), Qt::LeftButton);
    focus("a");
    QTest::keyClick(view(), Qt::Key_Space);
    // d stays open; a, now checked, and b show in the completed group below it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTitles() == std::vector<std::string>{"d", "a", "b"}; }));
    EXPECT_TRUE(focused("a")) << "the keyboard stays on the checked row";
    // Space again unchecks a, and a goes back before d among the open rows.
    QTest::keyClick(view(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openTitles() == std::vector<std::string>{"a", "d"}; }));
    EXPECT_TRUE(focused("a")) << "and on the unchecked one";
}

// Ctrl+F in the list detail filters its items by name; Escape clears the filter and gives the keyboard back to the
// items. Elsewhere Ctrl+F still searches the lists.
TEST_F(ListDetailTest, CtrlFFiltersTheItemsByNameAndEscapeClosesTheFilter)
{
    open("Einkauf", {{{"name", "Milch"}, {"position", 0}}, {{"name", "Brot"}, {"position", 1}},
                     {{"name", "Vollmilch"}, {"position", 2}, {"done", true}}, {{"name", "Butter"}, {"position", 3}}});
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* filter = named<QLineEdit>("itemFilter");
    ASSERT_NE(filter, nullptr);
    EXPECT_FALSE(filter->isVisible());
    focus("Brot");
    // Ctrl+F in the detail page opens the item filter and gives it the focus.
    QTest::keyClick(window.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(filter->isVisible());
    EXPECT_TRUE(filter->hasFocus());
    // The filter ignores case: "MILCH" matches Milch and Vollmilch, but Vollmilch is done and its
    // group closed, so only Milch shows.
    QTest::keyClicks(filter, QStringLiteral("MILCH"));
    EXPECT_EQ(rowTitles(), std::vector<std::string>{"Milch"});
    EXPECT_EQ(named<QPushButton>("completedToggle")->text(), "Completed (1)") << "the matching done items";
    EXPECT_EQ(named<QLabel>("completionText")->text(), "1 of 4 done") << "the whole list";
    // Escape hides and clears the filter and hands the keyboard back to the view.
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_FALSE(filter->isVisible());
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_EQ(openTitles(), (std::vector<std::string>{"Milch", "Brot", "Butter"}));
    EXPECT_TRUE(view()->hasFocus());

    // Moving a row among the filtered ones places it among all of them.
    QTest::keyClick(window.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    // "b" matches Brot and Butter. Moving Butter up places it just before Brot in the whole list,
    // which gives Milch, Butter, Brot.
    QTest::keyClicks(filter, QStringLiteral("b"));
    ASSERT_EQ(rowTitles(), (std::vector<std::string>{"Brot", "Butter"}));
    focus("Butter");
    QTest::keyClick(view(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Butter", "Brot"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedOrder("Einkauf") == std::vector<std::string>{"Milch", "Butter", "Brot"}; }));
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_EQ(openTitles(), (std::vector<std::string>{"Milch", "Butter", "Brot"}));

    // With the overview's search field focused, Ctrl+F stays there and the item filter stays
    // hidden.
    workspace->overview()->search()->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(filter->isVisible());
    EXPECT_TRUE(workspace->overview()->search()->hasFocus());
}

// A screen reader reads each row as its name, quantity, priority, note and state, as a list item that is checked
// or not.
TEST_F(ListDetailTest, ARowReadsAsTheItemAndItsState)
{
    open("Einkauf", {{{"name", "Milch"}, {"position", 0}, {"quantity", 2}},
                     {{"name", "Brot"}, {"position", 1}, {"priority", "urgent"}, {"note", "Vollkorn"}, {"done", true}}});
    // Opening the completed group puts Brot's row in the view.
    QTest::mouseClick(named<QPushButton>("completedToggle"), Qt::LeftButton);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view());
    ASSERT_NE(list, nullptr);
    const struct {
        int row;
        const char* name;
        bool checked;
    } cases[] = {{0, "Milch, 2, not done", false}, {2, "Brot, Urgent, has a note, done", true}};
    for (const auto& c : cases) {
        QAccessibleInterface* item = list->child(c.row);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->role(), QAccessible::ListItem) << c.name;
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_TRUE(item->state().checkable) << c.name;
        EXPECT_EQ(bool(item->state().checked), c.checked) << c.name;
    }
}
