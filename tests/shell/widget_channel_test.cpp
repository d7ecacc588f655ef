/*
 * Tests how the app handles the home-widget channel by standing in for the runner. A paired
 * Messenger links the app shell to a MethodChannel whose handler the test supplies. The fixture
 * starts the shell in local mode and creates one list of nine entries. It records each
 * "selections" request and each "publish" payload the app sends. Tests send "write" and other
 * calls through call(), build their arguments with request(), add() and configure(), and then
 * check the repository and the recorded publications.
 */
#include "channel/messenger.h"
#include "channel/method_channel.h"
#include "core/home_widgets/home_widgets.h"
#include "core/sync/list_repository.h"
#include "shell_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace pw;
using channel::MethodResult;
using pw::test::runTask;

namespace {

// The app in local mode with one list, and the runner's end of the panel channel.
class WidgetChannelTest : public ::testing::Test {
protected:
    channel::Messenger appSide;
    channel::Messenger runnerSide;
    // The runner's end, on the channel name the app uses; answer() serves every call the app makes
    // to it.
    channel::MethodChannel runner{runnerSide, QStringLiteral("app.pemberwick/home_widgets")};
    test::Shell shell;
    std::string listId;
    // Returned to every "selections" request; configure() adds one entry per panel kind, so a
    // publish pass only covers configured kinds.
    QVariantMap selections;
    // Lets a test count how many publish passes actually asked the runner.
    int selectionRequests = 0;
    // Publish payloads in arrival order; tests read back() for the latest state.
    std::vector<QVariantMap> publications;

    void SetUp() override
    {
        // Pairing comes before the shell starts on appSide, so calls the app makes while starting
        // have a peer to answer them.
        channel::Messenger::pair(appSide, runnerSide);
        runner.setMethodCallHandler([this](channel::MethodCall call) { return answer(std::move(call)); });
        shell.verification.supported = true; // local mode locks only where the system can check its user
        shell.start(&appSide);
        ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
        Json list = Json::object();
        list["name"] = "Groceries";
        std::vector<Json> entries;
        // Positions run 8 down to 0, so item 8 sorts first; only item 4 has a quantity, which the
        // checklist test expects as "1.5 × item 4".
        for (int i = 0; i < 9; ++i) {
            Json entry = Json::object();
            entry["name"] = "item " + std::to_string(i);
            entry["position"] = 8 - i;
            entry["done"] = i % 3 == 0; // 0, 3, 6 done
            if (i == 4)
                entry["quantity"] = 1.5;
            entries.push_back(entry);
        }
        // runTask waits for the create to finish, so lists().front() is then the fixture's only
        // list.
        runTask(repository().create(list, entries));
        listId = repository().lists().front().id();
    }

    // Answers as a runner would: "selections" counts the request and returns the configured map,
    // "publish" records its map, and anything else is notImplemented.
    QCoro::Task<MethodResult> answer(channel::MethodCall call)
    {
        if (call.method == QStringLiteral("selections")) {
            ++selectionRequests;
            co_return MethodResult::success(selections);
        }
        if (call.method == QStringLiteral("publish")) {
            publications.push_back(call.arguments.toMap());
            co_return MethodResult::success();
        }
        co_return MethodResult::notImplemented();
    }

    ListRepository& repository() { return *shell.state().repository(); }

    MethodResult call(const QString& method, const QVariant& arguments)
    {
        return runTask(runner.invokeMethod(method, arguments));
    }
    // Fields every write carries; callers add the keys their kind needs.
    QVariantMap request(const char* kind, const QString& user, const std::string& list) const
    {
        QVariantMap r;
        r.insert(QStringLiteral("kind"), QString::fromUtf8(kind));
        r.insert(QStringLiteral("user"), user);
        r.insert(QStringLiteral("list"), QString::fromStdString(list));
        return r;
    }
    QVariantMap add(const QString& text) const
    {
        QVariantMap r = request("add", QStringLiteral("local"), listId);
        r.insert(QStringLiteral("text"), text);
        return r;
    }
    // Registers a panel of `kind` for the local user on the fixture's list, keyed by kind, in the
    // same shape as a write request.
    void configure(const char* kind)
    {
        QVariantMap configuration;
        configuration.insert(QStringLiteral("kind"), QString::fromUtf8(kind));
        configuration.insert(QStringLiteral("user"), QStringLiteral("local"));
        configuration.insert(QStringLiteral("list"), QString::fromStdString(listId));
        selections.insert(QString::fromUtf8(kind), configuration);
    }
};

} // namespace

// A malformed write is answered as a refusal (success false), not as an error; "configure" is not
// a method the app serves.
TEST_F(WidgetChannelTest, TheAppAnswersWriteActionsAndNothingElse)
{
    const MethodResult notMap = call(QStringLiteral("write"), QVariantList{QStringLiteral("a")});
    EXPECT_EQ(notMap.kind(), MethodResult::Kind::success);
    EXPECT_EQ(notMap.value(), QVariant(false));

    const MethodResult actions = call(QStringLiteral("actions"), QVariant());
    EXPECT_EQ(actions.kind(), MethodResult::Kind::success);
    EXPECT_FALSE(actions.value().isValid());

    EXPECT_EQ(call(QStringLiteral("configure"), QVariantMap()).kind(), MethodResult::Kind::notImplemented);
}

// The 150 limit applies after trimming: the third case has 153 units and is accepted. The fourth
// case has 300 units and is also accepted, so the limit is not counted in UTF-16 units.
TEST_F(WidgetChannelTest, QuickAddWritesAcceptOnlyATrimmedNameOfAtMost150Characters)
{
    struct Case {
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {QStringLiteral("   "), false},
        {QString(151, QLatin1Char('x')), false},
        {QStringLiteral("  ") + QString(150, QLatin1Char('y')) + QStringLiteral(" "), true},
        {QString(150, QChar(0x00e9)).normalized(QString::NormalizationForm_D), true}, // 150 clusters, 300 units
        {QStringLiteral(" Milk "), true},
    };
    // Starts from the current active count, so each accepted write must add exactly one entry and
    // each refused one none.
    std::size_t count = repository().lists().front().active().size();
    for (const Case& c : cases) {
        EXPECT_EQ(call(QStringLiteral("write"), add(c.text)).value(), QVariant(c.accepted)) << c.text.size();
        if (c.accepted)
            ++count;
        EXPECT_EQ(repository().lists().front().active().size(), count);
    }
    const auto items = repository().lists().front().active();
    // " Milk " is stored trimmed as "Milk".
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const EntryData& e) { return (*e.entry)["name"] == "Milk"; }));
}

// Three refusals: a user other than "local", an unknown list id, and a check whose "done" is a
// string instead of a bool.
TEST_F(WidgetChannelTest, WritesForAnotherUserOrAnUnknownListAreRefused)
{
    QVariantMap other = request("add", QStringLiteral("someone"), listId);
    other.insert(QStringLiteral("text"), QStringLiteral("Milk"));
    QVariantMap unknown = request("add", QStringLiteral("local"), "no-such-list");
    unknown.insert(QStringLiteral("text"), QStringLiteral("Milk"));
    QVariantMap badDone = request("check", QStringLiteral("local"), listId);
    badDone.insert(QStringLiteral("item"), QString::fromStdString(repository().lists().front().items.front().id()));
    badDone.insert(QStringLiteral("done"), QStringLiteral("yes"));
    for (const QVariantMap& refused : {other, unknown, badDone})
        EXPECT_EQ(call(QStringLiteral("write"), refused).value(), QVariant(false));
}

TEST_F(WidgetChannelTest, AChecklistPublishesSixRowsOpenOnesFirstAndNothingWhileLocked)
{
    configure("check");
    configure("add");
    runTask(shell.state().homeWidgets().publish());
    ASSERT_FALSE(publications.empty());
    const QVariantMap check = publications.back().value(QStringLiteral("check")).toMap();
    EXPECT_EQ(check.value(QStringLiteral("title")).toString(), QStringLiteral("Groceries"));
    EXPECT_EQ(check.value(QStringLiteral("count")).toInt(), 9);
    const QVariantList rows = check.value(QStringLiteral("rows")).toList();
    // The open items are 1, 2, 4, 5, 7 and 8, at positions 7, 6, 4, 3, 1 and 0. Sorted, they give
    // 8, 7, 5, 4, 2, 1. These six fill the cap, so no done item is shown, while "count" still
    // reports all 9.
    ASSERT_EQ(rows.size(), 6);
    QStringList titles;
    for (const QVariant& row : rows)
        titles << row.toMap().value(QStringLiteral("title")).toString();
    // open items by position (8 - i), then done ones
    EXPECT_EQ(titles.join(QStringLiteral(", ")).toStdString(), "item 8, item 7, item 5, 1.5 \u00d7 item 4, item 2, item 1");
    EXPECT_TRUE(publications.back().value(QStringLiteral("add")).toMap().value(QStringLiteral("rows")).toList().isEmpty());

    // Checking an item from the panel republishes it among the done ones.
    QVariantMap toggle = request("check", QStringLiteral("local"), listId);
    toggle.insert(QStringLiteral("item"), rows.front().toMap().value(QStringLiteral("id")));
    toggle.insert(QStringLiteral("done"), true);
    // Marking item 8 done drops it from the open rows, so item 7 (position 1) leads the next
    // publication.
    EXPECT_EQ(call(QStringLiteral("write"), toggle).value(), QVariant(true));
    const QVariantList after = publications.back().value(QStringLiteral("check")).toMap().value(QStringLiteral("rows")).toList();
    EXPECT_EQ(after.front().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("item 7"));

    runTask(shell.state().lock());
    // A publication arrives asynchronously after the lock, so the test waits for an empty map.
    EXPECT_TRUE(QTest::qWaitFor([&] { return publications.back().isEmpty(); })) << "a locked app publishes nothing";
}

// Four publish() calls arrive while the first pass waits on the runner. Exactly two "selections"
// requests are expected: the first pass, and one more pass serving the second to fourth calls
// together.
TEST_F(WidgetChannelTest, RequestsWhileAPassWaitsAreServedByOneMorePass)
{
    QTest::qWait(100); // the publications of the set-up are over
    selectionRequests = 0;
    HomeWidgets& widgets = shell.state().homeWidgets();
    QCoro::Task<> first = widgets.publish(); // its pass now waits for the runner
    QCoro::Task<> second = widgets.publish();
    QCoro::Task<> third = widgets.publish();
    QCoro::Task<> fourth = widgets.publish();
    // The fourth call completes only after the extra pass; the second and third calls are never
    // awaited.
    runTask(std::move(fourth));
    runTask(std::move(first));
    EXPECT_EQ(selectionRequests, 2);
}
