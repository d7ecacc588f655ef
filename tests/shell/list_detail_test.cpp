// The list detail and the editors driven through their widgets, over a real local-mode repository.
#include "features/lists/entry_card.h"
#include "features/lists/list_detail.h"
#include "shell/workspace_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>

using namespace pw;
using pw::test::whenOpen;

namespace {

class ListDetailTest : public test::WorkspaceFixture {
protected:
    std::string open(const std::string& name, std::vector<Json> items = {})
    {
        const std::string id = create(name, Json::object(), std::move(items));
        router.go(QStringLiteral("/list/") + QString::fromStdString(id));
        return id;
    }

    EntryCard* card(const std::string& title) const
    {
        for (auto* candidate : workspace->findChildren<EntryCard*>()) {
            if (candidate->isVisibleTo(&window) && candidate->content().title.toStdString() == title)
                return candidate;
        }
        return nullptr;
    }

    // The open cards top to bottom.
    std::vector<std::string> openTitles() const { return rowTitles(true); }

    // The shown cards top to bottom, all or only those of open items.
    std::vector<std::string> rowTitles(bool openOnly = false) const
    {
        std::vector<std::pair<int, std::string>> cards;
        for (auto* candidate : workspace->findChildren<EntryCard*>()) {
            if (candidate->isVisibleTo(&window) && !(openOnly && candidate->content().done))
                cards.emplace_back(candidate->mapTo(&window, QPoint()).y(), candidate->content().title.toStdString());
        }
        std::sort(cards.begin(), cards.end());
        std::vector<std::string> titles;
        for (const auto& [y, title] : cards)
            titles.push_back(title);
        return titles;
    }

    QDialog* dialog(const char* name) const
    {
        QDialog* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = window.findChild<QDialog*>(name)) && found->isVisible(); });
        return found && found->isVisible() ? found : nullptr;
    }

    // The card under a point of the window, as the pointer finds it.
    EntryCard* cardAt(const QPoint& at) const
    {
        QWidget* hit = window.childAt(at);
        while (hit && !qobject_cast<EntryCard*>(hit))
            hit = hit->parentWidget();
        return qobject_cast<EntryCard*>(hit);
    }

    bool done(const std::string& list, const std::string& item) const
    {
        return test::RepositoryFixture::item(f.list(list), item).entry->value("done", false);
    }

    QStringList menuEntries() const
    {
        QStringList names;
        for (QAction* action : named<QToolButton>("listActions")->menu()->actions())
            names << action->objectName();
        return names;
    }
};

} // namespace

TEST_F(ListDetailTest, CheckingEditingAndTrashingWithUndo)
{
    const std::string id = open("Einkauf", {{{"name", "Milch"}, {"position", 0}}, {{"name", "Brot"}, {"position", 1}, {"quantity", 2}}});
    EXPECT_EQ(openTitles(), (std::vector<std::string>{"Milch", "2 × Brot"}));
    EXPECT_EQ(named<QLabel>("completionText")->text(), "0 of 2 done");

    EntryCard* brot = card("2 × Brot");
    QTest::mouseClick(card("Milch")->findChild<QCheckBox*>("entryDone"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Einkauf").items[0].entry->value("done", false); }));
    EXPECT_EQ(card("2 × Brot"), brot) << "the other card is kept, not built again";
    EXPECT_EQ(openTitles(), std::vector<std::string>{"2 × Brot"});
    auto* completed = named<QPushButton>("completedToggle");
    ASSERT_TRUE(completed->isVisible());
    EXPECT_EQ(completed->text(), "Completed (1)");
    EXPECT_EQ(card("Milch"), nullptr) << "the completed section starts closed";
    QTest::mouseClick(completed, Qt::LeftButton);
    ASSERT_NE(card("Milch"), nullptr);
    EXPECT_EQ(named<QLabel>("completionText")->text(), "1 of 2 done");

    // Editing: the quantity with a comma, the note.
    QTest::mouseClick(brot, Qt::LeftButton);
    QDialog* editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLineEdit*>("entryEditorName")->text(), "Brot");
    auto* quantity = editor->findChild<QLineEdit*>("entryEditorQuantity");
    quantity->setText(QStringLiteral("1,5"));
    editor->findChild<QPlainTextEdit*>("entryEditorNote")->setPlainText(QStringLiteral("Vollkorn"));
    editor->findChild<QComboBox*>("entryEditorPriority")->setCurrentIndex(2);
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card("1.5 × Brot") != nullptr; }));
    EXPECT_EQ(card("1.5 × Brot")->content().subtitle, "Urgent");
    EXPECT_TRUE(card("1.5 × Brot")->findChild<QToolButton*>("showNote")->isVisible());
    EXPECT_EQ((*f.list("Einkauf").items[1].entry)["position"], 1) << "an edited item keeps its place";

    // To the trash with the keyboard, and back with the message's undo.
    card("1.5 × Brot")->setFocus();
    QTest::keyClick(card("1.5 × Brot"), Qt::Key_Delete);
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
    test::runTask(f.repository->listAction("list_archive", id, {{"archived", true}}));
    auto* check = card("Milch")->findChild<QCheckBox*>("entryDone");
    ASSERT_TRUE(check->isEnabled());
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done("Alt", "Milch"); })) << "checked, not snapped back";
}

TEST_F(ListDetailTest, TheEntryEditorSaysWhatIsWrongAndCancellingChangesNothing)
{
    open("Einkauf");
    QTest::mouseClick(named<QPushButton>("fab"), Qt::LeftButton);
    QDialog* editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    editor->findChild<QLineEdit*>("entryEditorName")->setText(QStringLiteral("   "));
    editor->findChild<QLineEdit*>("entryEditorQuantity")->setText(QStringLiteral("viele"));
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorSave"), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->findChild<QLabel*>("entryEditorNameError")->text(), "Enter a name.");
    EXPECT_TRUE(editor->findChild<QLabel*>("entryEditorNameError")->isVisible());
    EXPECT_EQ(editor->findChild<QLabel*>("entryEditorQuantityError")->text(), "Enter a positive number.");
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorCancel"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(f.list("Einkauf").items.empty());

    // A new item goes after every item, the trash's included.
    test::runTask(f.repository->saveItem(f.list("Einkauf").id(), {{"name", "alt"}, {"position", 7}}));
    test::runTask(f.repository->itemAction("item_delete", f.list("Einkauf").id(), f.list("Einkauf").items[0].id()));
    QTest::mouseClick(named<QPushButton>("fab"), Qt::LeftButton);
    editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->findChild<QLineEdit*>("entryEditorName"), QStringLiteral("  neu  "));
    QTest::keyClick(editor->findChild<QLineEdit*>("entryEditorName"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Einkauf").items.size() == 2; }));
    const Json& added = *f.list("Einkauf").items[1].entry;
    EXPECT_EQ(added["name"], "neu");
    EXPECT_EQ(added["position"], 8);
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
    QScrollBar* scrolling = editor->findChild<QScrollArea*>()->verticalScrollBar();
    const int height = editor->height();
    auto* quantity = editor->findChild<QLineEdit*>("entryEditorQuantity");
    auto* error = editor->findChild<QLabel*>("entryEditorQuantityError");
    QTest::keyClicks(quantity, QStringLiteral("2x"));
    QApplication::processEvents();
    EXPECT_TRUE(error->isVisible()) << "the error waits for Save";
    EXPECT_EQ(quantity->accessibleDescription(), "Enter a positive number.");
    EXPECT_FALSE(scrolling->isVisible()) << "the error pushed the fields into a scrolling area";
    EXPECT_EQ(editor->height(), height);
    QTest::keyClick(quantity, Qt::Key_Backspace);
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(quantity->accessibleDescription().isEmpty());

    QTest::keyClicks(editor->findChild<QLineEdit*>("entryEditorName"), QStringLiteral("Milch"));
    auto* note = editor->findChild<QPlainTextEdit*>("entryEditorNote");
    EXPECT_GE(note->viewport()->height(), 3 * note->fontMetrics().lineSpacing()) << "the note shows a few lines";
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("fettarm"));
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
    open("Reihe", {{{"name", "a"}, {"position", 0}}, {{"name", "b"}, {"position", 1}}, {{"name", "c"}, {"position", 5}},
                   {{"name", "d"}, {"position", 3}, {"done", true}}});
    EXPECT_EQ(openTitles(), (std::vector<std::string>{"a", "b", "c"}));
    card("c")->setFocus();
    QTest::keyClick(card("c"), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openTitles() == std::vector<std::string>{"a", "c", "b"}; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card("c")->hasFocus(); })) << "the keyboard stays on the moved item";
    QTest::keyClick(card("c"), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openTitles() == std::vector<std::string>{"c", "a", "b"}; }));
    std::map<std::string, std::int64_t> positions;
    for (const auto& item : f.list("Reihe").items)
        positions[(*item.entry)["name"]] = (*item.entry)["position"];
    EXPECT_EQ(positions, (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 5}, {"c", 0}, {"d", 3}}));
}

TEST_F(ListDetailTest, TheMenuOffersWhatTheListAllowsAndDuplicatesWithItems)
{
    open("Vorlage", {{{"name", "eins"}, {"done", true}}, {{"name", "zwei"}}});
    EXPECT_EQ(menuEntries(), (QStringList{"edit", "duplicate", "archive", "completion-count", "reset", "export", "delete"}))
        << "local mode: no sharing";
    named<QToolButton>("listActions")->menu()->findChild<QAction*>("duplicate")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->lists().size() == 2; }));
    const ListViewData& copy = f.list("Vorlage (copy)");
    ASSERT_EQ(copy.items.size(), 2u);
    EXPECT_TRUE(test::RepositoryFixture::item(copy, "eins").entry->value("done", false)) << "done states are copied";

    named<QToolButton>("listActions")->menu()->findChild<QAction*>("completion-count")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !named<QWidget>("completionBar")->isVisibleTo(&window); }));

    whenOpen(window, "confirmDialog", [](QDialog& confirm) {
        QTest::mouseClick(confirm.findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
    });
    named<QToolButton>("listActions")->menu()->findChild<QAction*>("delete")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Vorlage").deleted(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return named<QPushButton>("restoreList") && named<QPushButton>("restoreList")->isVisible(); }));
    EXPECT_FALSE(named<QToolButton>("favorite")->isVisible());
    EXPECT_EQ(menuEntries(), QStringList{"export"});
    QTest::mouseClick(named<QPushButton>("restoreList"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.list("Vorlage").deleted(); }));
}

TEST_F(ListDetailTest, TheListEditorChecksTheNameAndKeepsOtherFields)
{
    const std::string id = create("Alt", {{"icon", "unknown-icon"}, {"extra", 42}});
    router.go(QStringLiteral("/list/") + QString::fromStdString(id));
    named<QToolButton>("listActions")->menu()->findChild<QAction*>("edit")->trigger();
    QDialog* editor = dialog("listEditor");
    ASSERT_NE(editor, nullptr);
    auto* name = editor->findChild<QLineEdit*>("listEditorName");
    EXPECT_EQ(name->text(), "Alt");
    name->setText(QStringLiteral("  "));
    QTest::mouseClick(editor->findChild<QPushButton*>("listEditorSave"), Qt::LeftButton);
    EXPECT_EQ(editor->findChild<QLabel*>("listEditorNameError")->text(), "Give the list a name.");
    name->setText(QStringLiteral(" Neu "));
    QTest::mouseClick(editor->findChild<QAbstractButton*>("color_2"), Qt::LeftButton);
    QTest::mouseClick(editor->findChild<QPushButton*>("listEditorSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->lists()[0].list->value("name", "") == "Neu"; }));
    const Json& content = *f.repository->lists()[0].list;
    EXPECT_EQ(content["icon"], "unknown-icon") << "an unknown icon is kept when no other is chosen";
    EXPECT_EQ(content["color"], 0xFF784D93u);
    EXPECT_EQ(content["extra"], 42);
    EXPECT_EQ(content["description"], "");
}

// What changes while an editor is open (on another device, or through a desktop panel) is not overwritten by the
// fields the user left alone.
TEST_F(ListDetailTest, EditorsSaveOnlyTheirOwnEditsOverWhatChangedMeanwhile)
{
    const std::string id = open("Einkauf", {{{"name", "Brot"}, {"note", "alt"}}});
    const std::string item = f.list("Einkauf").items[0].id();
    QTest::mouseClick(card("Brot"), Qt::LeftButton);
    QDialog* editor = dialog("entryEditor");
    ASSERT_NE(editor, nullptr);
    test::runTask(f.repository->saveItem(id, {{"name", "Vollkornbrot"}, {"note", "alt"}}, item));
    editor->findChild<QLineEdit*>("entryEditorQuantity")->setText(QStringLiteral("2"));
    QTest::mouseClick(editor->findChild<QPushButton*>("entryEditorSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list("Einkauf").items[0].entry->value("quantity", Json()) == 2; }));
    EXPECT_EQ((*f.list("Einkauf").items[0].entry)["name"], "Vollkornbrot");

    named<QToolButton>("listActions")->menu()->findChild<QAction*>("edit")->trigger();
    editor = dialog("listEditor");
    ASSERT_NE(editor, nullptr);
    test::runTask(f.repository->updateList(id, {{"name", "Wocheneinkauf"}}));
    QTest::mouseClick(editor->findChild<QAbstractButton*>("color_2"), Qt::LeftButton);
    QTest::mouseClick(editor->findChild<QPushButton*>("listEditorSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.repository->lists()[0].color() == 0xFF784D93u; }));
    EXPECT_EQ((*f.repository->lists()[0].list)["name"], "Wocheneinkauf");
}

TEST_F(ListDetailTest, ContentTooLargeForTheServerIsRefusedInTheEditorBeforeAnythingIsQueued)
{
    open("Groß", {{{"name", "Anhang"}, {"imported", std::string(60000, 'x')}}});
    const std::int64_t version = f.list("Groß").items[0].row->value("version", std::int64_t{0});
    QTest::mouseClick(card("Anhang"), Qt::LeftButton);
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
    open("Fremd", {{{"name", 5}, {"position", 1e300}, {"note", Json::array()}, {"priority", Json::object()},
                    {"quantity", "viele"}, {"done", "ja"}},
                   {{"name", "Brot"}, {"position", -1e300}}});
    EXPECT_EQ(openTitles(), (std::vector<std::string>{"Brot", ""}));
    QTest::mouseClick(card(""), Qt::LeftButton);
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
    QCheckBox* box = card("b")->findChild<QCheckBox*>("entryDone");
    const QPoint at = box->mapTo(&window, box->rect().center());
    QTest::mouseMove(&window, at);
    test::runTask(f.repository->setItemDone(id, f.list("Reihe").items[0].id(), true));
    QTest::qWait(1);
    EXPECT_EQ(cardAt(at), card("b"));
    ASSERT_EQ(rowTitles(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(card("a")->content().done) << "the checked row shows its state in place";
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done("Reihe", "b"); }));
    EXPECT_FALSE(done("Reihe", "c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTitles() == std::vector<std::string>{"c", "d"}; }))
        << "the user's own check moves rows at once";

    EntryCard* under = cardAt(at);
    ASSERT_NE(under, nullptr);
    test::runTask(f.repository->setItemDone(id, f.list("Reihe").items[2].id(), true));
    QTest::qWait(1);
    EXPECT_EQ(cardAt(at), under);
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
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"click", [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }},
        {"double click", [&] {
             QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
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
        int open = 0;
        for (auto* candidate : window.findChildren<QDialog*>("entryEditor"))
            open += candidate->isVisible() ? 1 : 0;
        EXPECT_EQ(open, 1) << way;
        for (const char key : std::string("Milch"))
            QTest::keyClick(QGuiApplication::focusWindow(), key);
        EXPECT_EQ(editor->findChild<QLineEdit*>("entryEditorName")->text(), "Milch") << way;
        for (auto* candidate : window.findChildren<QDialog*>("entryEditor"))
            candidate->reject();
        QTest::qWait(1);
        qDeleteAll(window.findChildren<QDialog*>("entryEditor"));
    }
    EXPECT_TRUE(f.list("Einkauf").items.empty());
}
