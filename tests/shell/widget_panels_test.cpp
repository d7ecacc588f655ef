// The desktop panels of the runner over the channel, with the app's side in a real local-mode account: what the
// app publishes shows in the panels, and a panel's writes reach the repository and come back republished.
#include "core/home_widgets/home_widgets.h"
#include "core/sync/list_repository.h"
#include "shell_fixture.h"
#include "support/run_task.h"
#include "widgets/panel.h"
#include "widgets/widget_host.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace pw;
using DesktopWidgets::Panel;
using DesktopWidgets::WidgetHost;
using pw::test::runTask;

namespace {

// The app shell runs on appSide in local mode, and a WidgetHost on runnerSide builds the panels
// from what the app publishes. The one list "Einkauf" has eight entries at positions 0 to 7, and
// only "Eintrag 0" is done.
class PanelsTest : public ::testing::Test {
protected:
    channel::Messenger appSide;
    channel::Messenger runnerSide;
    test::Shell shell;
    // Held by pointer so a test can destroy the runner's end while a write is still waiting.
    std::unique_ptr<WidgetHost> host;
    std::string listId;

    void SetUp() override
    {
        channel::Messenger::pair(appSide, runnerSide);
        // The host is made before the shell starts, so the app's first publications already find
        // panels to fill.
        host = std::make_unique<WidgetHost>(runnerSide);
        shell.verification.supported = true; // so the local account can lock
        shell.start(&appSide);
        ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
        std::vector<Json> items;
        for (int i = 0; i < 8; ++i)
            items.push_back({ { "name", "Eintrag " + std::to_string(i) }, { "position", i }, { "done", i == 0 } });
        // Only "Eintrag 1" has a quantity; it is the first open row and shows as "2 × Eintrag 1".
        items[1]["quantity"] = 2;
        runTask(repository().create({ { "name", "Einkauf" } }, items));
        listId = repository().lists().front().id();
    }
    ListRepository& repository() { return *shell.state().repository(); }

    // Configures `kind` on the app side with the panel's texts, then returns the panel the host
    // keeps under "add" or "check", or null when it made none.
    Panel* open(HomeWidget kind)
    {
        // Later checks compare against these strings: "Checklist" in the window title, "List
        // unavailable" once locked, "Name" and "Add" on the quick-add panel, and "Could not save
        // change" after a refusal.
        QVariantMap texts { { QStringLiteral("title"), QStringLiteral("Checklist") },
            { QStringLiteral("label"), QStringLiteral("Name") }, { QStringLiteral("save"), QStringLiteral("Add") },
            { QStringLiteral("unavailable"), QStringLiteral("List unavailable") },
            { QStringLiteral("empty"), QStringLiteral("No items") },
            { QStringLiteral("error"), QStringLiteral("Could not save change") } };
        runTask(shell.state().homeWidgets().configure(kind, listId, texts));
        return host->panel(kind == HomeWidget::add ? QStringLiteral("add") : QStringLiteral("check"));
    }
    // Looks a child up by object name and yields null when absent, so callers assert before using
    // the result.
    template <typename T = QWidget> static T* part(Panel* panel, const char* name)
    {
        return panel->findChild<T*>(QLatin1String(name));
    }
    static QString status(Panel* panel) { return part<QLabel>(panel, "panelStatus")->text(); }
    // On the box itself, where a user clicks (a check box answers only on its mark and text).
    static void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
};

// A method call as it travels on the panel channel, and the answer expected back.
struct WireCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* name;
    QByteArray call;
    // An empty reply is the not-implemented answer.
    QByteArray reply;
};

// Sends raw call bytes from `from` and waits until the reply callback has fired; comparing as hex
// makes a mismatch print readable bytes.
void expectReply(channel::Messenger& from, const WireCase& c)
{
    SCOPED_TRACE(c.name);
    // The optional tells "no reply yet" apart from an empty reply.
    std::optional<QByteArray> answer;
    from.send(
        QStringLiteral("app.pemberwick/home_widgets"), c.call, [&answer](const QByteArray& bytes) { answer = bytes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->toHex(), c.reply.toHex());
}

} // namespace

// The open items are Eintrag 1 to 7 at positions 1 to 7, followed by the done Eintrag 0. The six
// rows show Eintrag 1 to 6, and Eintrag 7 and Eintrag 0 make up the "+2".
TEST_F(PanelsTest, AChecklistShowsSixRowsAndACheckedBoxComesBackPublished)
{
    Panel* panel = open(HomeWidget::check);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The panel floats above other windows as a tool window.
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::Tool);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Pemberwick - Checklist"));
    EXPECT_EQ(part<QLabel>(panel, "panelHeader")->text(), QStringLiteral("Einkauf"));
    // Open items first by position, then the done one: 6 of 8 shown, "+2" for the rest.
    EXPECT_EQ(part<QCheckBox>(panel, "panelRow0")->text(), QStringLiteral("Eintrag 1").prepend(QStringLiteral("2 × ")));
    EXPECT_FALSE(part<QCheckBox>(panel, "panelRow0")->isChecked());
    EXPECT_EQ(status(panel), QStringLiteral("+2"));

    QCheckBox* box = part<QCheckBox>(panel, "panelRow0");
    clickBox(box);
    // While the write waits, the panel is busy and the other rows are disabled, so no second
    // toggle can race the first.
    EXPECT_FALSE(box->isChecked()) << "the box waits for the published state";
    EXPECT_TRUE(panel->busy());
    EXPECT_FALSE(part<QCheckBox>(panel, "panelRow1")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy(); }));
    // With Eintrag 1 done, the open items are Eintrag 2 to 7, so Eintrag 2 moves into the first
    // row.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return part<QCheckBox>(panel, "panelRow0")->text() == QStringLiteral("Eintrag 2");
    })) << "the checked item moved down among the done ones";
    const auto& items = repository().getList(listId).items;
    const auto checked = std::find_if(
        items.begin(), items.end(), [](const EntryData& i) { return i.entry->value("name", "") == "Eintrag 1"; });
    // The toggle reached the repository, not just the panel.
    EXPECT_EQ(checked->entry->value("done", false), true);

    // Space toggles the focused box, as a click does.
    QCheckBox* next = part<QCheckBox>(panel, "panelRow0");
    next->setFocus();
    // Space marks Eintrag 2 done in the same way, leaving Eintrag 3 first.
    QTest::keyClick(next, Qt::Key_Space);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return part<QCheckBox>(panel, "panelRow0")->text() == QStringLiteral("Eintrag 3"); }));

    // Locked: the panel turns to "unavailable".
    runTask(shell.state().lock());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return part<QLabel>(panel, "panelHeader")->text() == QStringLiteral("List unavailable"); }));
    // While locked, the rows are hidden and the header carries the "unavailable" text.
    EXPECT_FALSE(part<QCheckBox>(panel, "panelRow0")->isVisible());
}

TEST_F(PanelsTest, ALongNameIsCutToThePanelButStaysWholeForTooltipAndScreenReader)
{
    // One long word, so the text cannot wrap and has to be cut to fit.
    const std::string name = std::string("Donaudampfschifffahrtsgesellschaftskapitänsmützenaufbewahrungsschrank");
    runTask(repository().create({ { "name", name } }, { { { "name", name + " " + name } } }));
    // The fixture's list still exists, so the new one is found by its name before the panel is
    // configured for it.
    for (const auto& list : repository().lists()) {
        if (list.list->value("name", "") == name)
            listId = list.id();
    }
    Panel* panel = open(HomeWidget::check);
    ASSERT_NE(panel, nullptr);
    const struct {
        QWidget* part;
        QString text;
    } parts[] = { { part(panel, "panelHeader"), QString::fromStdString(name) },
        { part(panel, "panelRow0"), QString::fromStdString(name + " " + name) } };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part->objectName().toStdString());
        // The cut text's size hint fits the panel width, while the tooltip and accessible name
        // keep the whole text.
        EXPECT_LE(p.part->sizeHint().width(), panel->width());
        EXPECT_EQ(p.part->toolTip().toStdString(), p.text.toStdString());
        EXPECT_EQ(p.part->accessibleName().toStdString(), p.text.toStdString());
    }
}

TEST_F(PanelsTest, QuickAddPutsTheTextAtTheEndAndARefusedTextStaysWithTheErrorLine)
{
    Panel* panel = open(HomeWidget::add);
    ASSERT_NE(panel, nullptr);
    QLineEdit* field = part<QLineEdit>(panel, "panelText");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Name"));
    EXPECT_EQ(part<QPushButton>(panel, "panelAdd")->text(), QStringLiteral("Add"));
    // The spaces are typed as well and trimmed by the app: the stored name is "Milch", added after
    // every existing item.
    QTest::keyClicks(field, QStringLiteral("  Milch  "));
    QTest::keyClick(field, Qt::Key_Return);
    // The field is cleared only once the write has been accepted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy() && field->text().isEmpty(); }));
    EXPECT_EQ(repository().getList(listId).items.back().entry->value("name", ""), "Milch");

    const QString tooLong(151, QLatin1Char('x'));
    field->setText(tooLong);
    QTest::mouseClick(part<QPushButton>(panel, "panelAdd"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy(); }));
    // A 151-character text is refused; the error text shows in the status line and the add button
    // is enabled again for another try.
    EXPECT_EQ(status(panel), QStringLiteral("Could not save change"));
    EXPECT_EQ(field->text(), tooLong) << "the refused text stays for the user to shorten";
    EXPECT_TRUE(part<QPushButton>(panel, "panelAdd")->isEnabled());
}

TEST_F(PanelsTest, TextsAddedWhileAWriteWaitsQueueInOrderAndARefusedOneStopsTheRestUntilTheNextAdd)
{
    Panel* panel = open(HomeWidget::add);
    ASSERT_NE(panel, nullptr);
    QLineEdit* field = part<QLineEdit>(panel, "panelText");
    // The names of the last three items in list order; the list holds at least eight, so the slice
    // is always valid.
    const auto names = [&] {
        std::vector<std::string> all;
        for (const auto& item : repository().getList(listId).items)
            all.push_back(item.entry->value("name", ""));
        return std::vector<std::string>(all.end() - 3, all.end());
    };
    // Typed faster than the app answers: each Enter while the first write waits.
    for (const char* text : { "Brot", "Butter", "Käse" }) {
        field->setText(QString::fromUtf8(text));
        QTest::keyClick(field, Qt::Key_Return);
        // Each Enter clears the field at once, even though the earlier write has not been
        // answered; the text waits in the panel's queue.
        EXPECT_TRUE(field->text().isEmpty());
    }
    EXPECT_TRUE(panel->busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->queued() == 0 && !panel->busy(); }));
    // The queued texts were written one after another, in the order they were typed.
    EXPECT_EQ(names(), (std::vector<std::string> { "Brot", "Butter", "Käse" }));

    const QString tooLong(151, QLatin1Char('x'));
    for (const QString& text : { QStringLiteral("Eier"), tooLong, QStringLiteral("Mehl") }) {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Eier is written first. The 151-character text is then refused and put back into the field,
    // and Mehl stays queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy() && status(panel) == QStringLiteral("Could not save change"); }));
    EXPECT_EQ(field->text(), tooLong);
    // A refusal stops the queue, so Mehl is neither sent nor dropped.
    EXPECT_EQ(panel->queued(), 1U) << "the text after the refused one waits";
    field->setText(QStringLiteral("Zucker"));
    // The next add resumes the queue: Mehl, still waiting, is written before Zucker.
    QTest::mouseClick(part<QPushButton>(panel, "panelAdd"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->queued() == 0 && !panel->busy(); }));
    EXPECT_EQ(names(), (std::vector<std::string> { "Eier", "Mehl", "Zucker" }));
}

TEST_F(PanelsTest, APanelThatGoesWhileItsWriteWaitsTakesNoReply)
{
    Panel* panel = open(HomeWidget::check);
    ASSERT_NE(panel, nullptr);
    clickBox(part<QCheckBox>(panel, "panelRow0"));
    ASSERT_TRUE(panel->busy());
    // Destroying the host takes its panels with it while the app's reply is still on the way.
    host.reset(); // the runner's end goes with its panels before the app answers
    QTest::qWait(100);
    // The test passes if the late reply arrives without touching the destroyed panel during the
    // wait.
    SUCCEED();
}

TEST_F(PanelsTest, TheRunnersEndAnswersOnlyWhatItKnows)
{
    // Calls from the app's side go to the WidgetHost at the runner's end.
    channel::MethodChannel app(appSide, QStringLiteral("app.pemberwick/home_widgets"));
    struct Case {
        const char* method;
        QVariant argument;
        channel::MethodResult::Kind expected;
    };
    // Wrong argument types are treated like unknown methods; only "selections" with a null
    // argument succeeds.
    const Case cases[] = {
        { "configure", QStringLiteral("not a map"), channel::MethodResult::Kind::notImplemented },
        { "publish", QVariantList {}, channel::MethodResult::Kind::notImplemented },
        { "show", 42, channel::MethodResult::Kind::notImplemented },
        { "dance", QVariant(), channel::MethodResult::Kind::notImplemented },
        { "selections", QVariant(), channel::MethodResult::Kind::success },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(runTask(app.invokeMethod(QLatin1String(c.method), c.argument)).kind(), c.expected);
    }
}

TEST(PanelsWire, TheRunnersEndAnswersKnownBytes)
{
    // No shell here: the host alone answers the bytes sent from `app`.
    channel::Messenger app, runner;
    channel::Messenger::pair(app, runner);
    WidgetHost host(runner);
    const WireCase cases[] = {
        // "selections" with null: success with an empty map.
        { "selections",
            QByteArray::fromHex("070a73656c656374696f6e73"
                                "00"),
            QByteArray::fromHex("00"
                                "0d00") },
        // "show" with the text "check": the panel is made and shown, success true.
        { "show",
            QByteArray::fromHex("070473686f77"
                                "0705636865636b"),
            QByteArray::fromHex("00"
                                "01") },
        // "show" with an integer, and a method the runner does not know: the empty reply (not implemented).
        { "show 7",
            QByteArray::fromHex("070473686f77"
                                "0307000000"),
            QByteArray() },
        { "dance",
            QByteArray::fromHex("070564616e6365"
                                "00"),
            QByteArray() },
    };
    for (const WireCase& c : cases)
        expectReply(app, c);
    // The "show" case left a check panel in the host.
    EXPECT_NE(host.panel(QStringLiteral("check")), nullptr);
}

// The calls are sent from the runner's end, so the app shell of the fixture answers them.
TEST_F(PanelsTest, TheAppsEndAnswersKnownBytes)
{
    const WireCase cases[] = {
        // "write" with a text instead of a map: success false.
        { "write",
            QByteArray::fromHex("07057772697465"
                                "070178"),
            QByteArray::fromHex("00"
                                "02") },
        // "actions": accepted, success null.
        { "actions",
            QByteArray::fromHex("0707616374696f6e73"
                                "00"),
            QByteArray::fromHex("00"
                                "00") },
        // Anything else: the empty reply.
        { "dance",
            QByteArray::fromHex("070564616e6365"
                                "00"),
            QByteArray() },
    };
    for (const WireCase& c : cases)
        expectReply(runnerSide, c);
}
