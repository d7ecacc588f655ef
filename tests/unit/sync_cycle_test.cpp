/*
 * Tests the list repository's sync cycle through a scripted fake backend client. The fixture
 * answers pw_snapshot, pw_mutate, pw_vault and device-metadata calls from its own revision counter
 * and refusal tables, and records each operation id it applied. Tests queue changes while offline,
 * then run sync and check what was sent, which changes were marked, the stored snapshot, the
 * online and revoked flags, and the retry timer. The cases cover blocking per list and per item
 * after a refusal, resending after a failure, unchanged and incremental snapshots, device
 * rebinding and revocation, coalesced sync requests, immediate commands, size limits checked
 * before queueing, and the retry backoff.
 */
#include "core/common/errors.h"
#include "support/error_code.h"
#include "support/repository_fixture.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pw;
using namespace std::chrono_literals;
using pw::test::errorOf;
using pw::test::FakeBackendClient;
using pw::test::runTask;

namespace {

// A backend that keeps a revision, applies or refuses changes as the test says, and counts what it saw.
class SyncTest : public ::testing::Test {
protected:
    pw::test::RepositoryFixture f{true};
    std::vector<std::string> mutated;        // operation ids, in order
    // Besides "*network*", the value "*413*" fails with a 413 size refusal; any other value
    // becomes the message of a 400 refusal.
    std::map<std::string, std::string> refuse; // operation id → code; "*network*" fails like no connection
    int snapshotRefusals = 0;                // answers 42501 this many times
    // Starts at 1 and rises by one for each mutation the fake applies.
    int revision = 1;
    bool offline = false;

    void SetUp() override
    {
        // The checks run in order: offline comes before everything, so nothing queued can be
        // applied while it is set. An unknown procedure name fails with a 404 BackendError.
        f.client->answer = [this](const FakeBackendClient::Call& call) -> Json {
            if (offline)
                throw NetworkError("offline");
            const std::string name = call.name.toStdString();
            if (name == "pw_snapshot") {
                if (snapshotRefusals > 0) {
                    --snapshotRefusals;
                    throw BackendError("42501", "device_required", "", "", 403);
                }
                // A snapshot that asks from the current revision gets the short unchanged answer.
                // Any other revision, null included, gets a full snapshot with empty lists.
                if (call.parameters["p_revision"] == revision)
                    return {{"unchanged", true}, {"revision", revision}};
                return {{"revision", revision}, {"lists", Json::array()}, {"items", Json::array()},
                        {"personal", Json::array()}, {"invitations", Json::array()}};
            }
            if (name == "pw_mutate") {
                const std::string id = call.parameters["p_operation"];
                const auto refused = refuse.find(id);
                if (refused != refuse.end() && refused->second == "*network*")
                    throw NetworkError("lost");
                if (refused != refuse.end() && refused->second == "*413*")
                    throw BackendError("request_too_large", "The request body is too large.", "", "", 413);
                if (refused != refuse.end())
                    throw BackendError("P0001", refused->second, "", "", 400);
                mutated.push_back(id);
                // Because each applied change raises the revision, the snapshot after a successful
                // send is no longer unchanged.
                ++revision;
                return Json{{"ok", true}};
            }
            // The recover_challenge vault action answers a nonce; other vault actions and metadata
            // updates answer null.
            if (name == "pw_vault" && call.parameters["p_action"] == "recover_challenge")
                return Json{{"nonce", "n"}};
            if (name == "pw_vault" || name == "pw_update_device_metadata")
                return Json();
            throw BackendError("PGRST202", "unknown", "", "", 404);
        };
    }

    int calls(const std::string& name) const
    {
        return static_cast<int>(std::count_if(f.client->calls.begin(), f.client->calls.end(),
                                               [&](const auto& c) { return c.name.toStdString() == name; }));
    }

    // Queues changes without syncing: the backend is offline while they are made.
    std::vector<std::string> queue(const std::function<void()>& make)
    {
        offline = true;
        make();
        // The changes made offline ask for cycles, and running sync here lets those fail while
        // still offline. That way the test's next sync is the first one that reaches the backend.
        runTask(f.repository->sync()); // the cycles the changes asked for run now, while offline
        offline = false;
        std::vector<std::string> ids;
        for (const auto& change : f.repository->changes())
            ids.push_back(change.id);
        return ids;
    }

    std::map<std::string, std::string> marks()
    {
        std::map<std::string, std::string> out;
        // Reads the raw store rather than the repository, so the marks seen are the persisted
        // ones. An unmarked change maps to an empty string, and changes that were sent and removed
        // do not appear.
        for (const auto& change : runTask(f.rawStore()->changes()))
            out[change.id] = change.rejection.value_or("");
        return out;
    }
};

Json named(const std::string& name) { return {{"name", name}}; }

} // namespace

TEST_F(SyncTest, ARefusedChangeBlocksLaterChangesOfItsListOrItemOnly)
{
    offline = true;
    // Change 0 creates C with both items and change 1 creates D; the numbers on the lines below
    // count on from there.
    runTask(f.repository->create(named("C"), {named("c1"), named("c2")}));
    runTask(f.repository->create(named("D")));
    const std::string c = f.list("C").id();
    const std::string d = f.list("D").id();
    const std::string c1 = pw::test::RepositoryFixture::item(f.list("C"), "c1").id();
    const std::string c2 = pw::test::RepositoryFixture::item(f.list("C"), "c2").id();
    runTask(f.repository->saveItem(c, named("c1 edited"), c1)); // 2
    runTask(f.repository->saveItem(c, named("c2 edited"), c2)); // 3
    runTask(f.repository->saveItem(c, named("c1 again"), c1));  // 4
    runTask(f.repository->updateList(d, named("D edited")));    // 5
    runTask(f.repository->updateList(c, named("C edited")));    // 6
    runTask(f.repository->sync());
    offline = false;
    const std::vector<PendingChange> changes = f.repository->changes();
    ASSERT_EQ(changes.size(), 7u);
    // Refusing change 2, the first edit of c1, must hold back only change 4, the later edit of the
    // same item.
    refuse[changes[2].id] = "version_conflict";

    runTask(f.repository->sync());
    auto m = marks();
    EXPECT_EQ(m[changes[2].id], "version_conflict");
    EXPECT_EQ(m[changes[4].id], "dependency"); // the same item
    EXPECT_EQ(m.count(changes[6].id), 0u);     // the list's own record is another key than its items
    EXPECT_TRUE(f.repository->online());
    // Changes 0, 1, 3, 5 and 6 were applied; 2 was refused and 4 was skipped as its dependant.
    EXPECT_EQ(mutated, (std::vector<std::string>{changes[0].id, changes[1].id, changes[3].id, changes[5].id,
                                                 changes[6].id}));
    // Both the refused change and its dependant are listed as conflicts.
    EXPECT_EQ(f.repository->conflicts().size(), 2u);

    // Marked changes are not sent again, and keep their marks.
    runTask(f.repository->sync());
    EXPECT_EQ(mutated.size(), 5u);
    EXPECT_EQ(marks(), m);

    // A refused change of the list itself holds back every later change of that list.
    offline = true;
    runTask(f.repository->create(named("E"), {named("e1")}));
    const std::string e = f.list("E").id();
    runTask(f.repository->updateList(e, named("E edited")));
    runTask(f.repository->saveItem(e, named("e2")));
    runTask(f.repository->sync());
    offline = false;
    const std::vector<PendingChange> later = f.repository->changes();
    // The last three changes are the creation of E with e1, the list edit and the new item, so
    // refusing the creation marks the other two as dependencies.
    const std::string createE = later[later.size() - 3].id;
    refuse[createE] = "version_conflict";
    runTask(f.repository->sync());
    m = marks();
    EXPECT_EQ(m[createE], "version_conflict");
    EXPECT_EQ(m[later[later.size() - 2].id], "dependency");
    EXPECT_EQ(m[later.back().id], "dependency");
}

TEST_F(SyncTest, AFailedCycleKeepsChangesQueuedAndResendsThemWithTheSameIds)
{
    const auto ids = queue([&] {
        runTask(f.repository->create(named("A")));
        runTask(f.repository->create(named("B")));
        runTask(f.repository->create(named("C")));
    });
    // A network failure on the third send ends the cycle after the fake has applied two changes.
    // All three stay queued because the cycle as a whole failed.
    refuse[ids[2]] = "*network*";
    runTask(f.repository->sync());
    EXPECT_FALSE(f.repository->online());
    EXPECT_EQ(mutated, (std::vector<std::string>{ids[0], ids[1]}));
    auto m = marks();
    EXPECT_EQ(m.size(), 3u); // nothing deleted, nothing marked
    for (const auto& [id, mark] : m)
        EXPECT_EQ(mark, "") << id;

    refuse.clear();
    runTask(f.repository->sync());
    EXPECT_TRUE(f.repository->online());
    // The first two changes are sent again with their original ids, and the fake applies them a
    // second time.
    EXPECT_EQ(mutated, (std::vector<std::string>{ids[0], ids[1], ids[0], ids[1], ids[2]}));
    EXPECT_TRUE(marks().empty());
    EXPECT_EQ(f.repository->pendingCount(), 0);
}

TEST_F(SyncTest, AnUnchangedAnswerCompletesTheCycleWithOneSmallRequest)
{
    // The first sync stores revision 1. The second asks from revision 1 and gets the unchanged
    // answer, so no mutation is sent.
    runTask(f.repository->sync());
    f.client->calls.clear();
    runTask(f.repository->sync());
    EXPECT_TRUE(f.repository->online());
    EXPECT_EQ(calls("pw_snapshot"), 1);
    EXPECT_EQ(calls("pw_mutate"), 0);
    EXPECT_EQ(runTask(f.rawStore()->snapshot())->revision(), 1);
}

TEST_F(SyncTest, ADeviceRefusedOnceIsReboundAndTwiceErasesItsData)
{
    // One snapshot refusal is met by rebinding the device and reading again, so the cycle still
    // ends online.
    snapshotRefusals = 1;
    runTask(f.repository->sync());
    EXPECT_TRUE(f.repository->online());
    EXPECT_EQ(calls("pw_vault"), 2); // the rebind: a challenge, then the signed registration

    queue([&] { runTask(f.repository->create(named("A"))); });
    // Two refusals within one cycle mean the rebind did not help. The repository then revokes the
    // device, drops the lists, the queued changes, the master key and its secure slot, and stops.
    snapshotRefusals = 2;
    runTask(f.repository->sync());
    EXPECT_TRUE(f.repository->revoked());
    EXPECT_TRUE(f.repository->stopped());
    EXPECT_TRUE(f.repository->lists().empty());
    EXPECT_TRUE(runTask(f.rawStore()->changes()).empty());
    EXPECT_FALSE(f.account->hasMasterKey());
    // The secure store may be empty altogether, or it may lack only the master slot.
    EXPECT_TRUE(f.secureStore.values().empty() || !f.secureStore.values().contains(f.account->masterSlot()));
    const int before = calls("pw_snapshot");
    runTask(f.repository->sync());
    f.repository->syncSoon();
    // After the stop, neither sync nor syncSoon reaches the backend.
    EXPECT_EQ(calls("pw_snapshot"), before);
}

TEST_F(SyncTest, AfterSendingTheCycleAppliesTheChangesSinceItsRevisionOrReadsInFullWhenItCannot)
{
    runTask(f.repository->sync());
    bool namesAnUnknownList = false;
    const auto server = f.client->answer;
    // Wraps the fixture's answer. A snapshot from an older revision gets an incremental answer
    // with the changed list ids and one personal record. Every other call, and any read from null
    // or from the current revision, goes to the original answer.
    f.client->answer = [&, server](const FakeBackendClient::Call& call) -> Json {
        const Json since = call.parameters.value("p_revision", Json());
        if (call.name != QLatin1String("pw_snapshot") || since.is_null() || since == revision)
            return server(call);
        const Json listIds = namesAnUnknownList ? Json::array({"unknown"}) : Json::array();
        return {{"revision", revision}, {"changes", true}, {"list_ids", listIds}, {"lists", Json::array()},
                {"full_lists", Json::array()}, {"items", Json::array()}, {"removed", Json::array()},
                {"personal", Json::array({{{"kind", "other"}, {"id", "p"}, {"version", 1}}})},
                {"invitations", Json::array()}};
    };
    const auto reads = [&] {
        std::vector<Json> sent;
        for (const auto& call : f.client->calls) {
            if (call.name == QLatin1String("pw_snapshot"))
                sent.push_back({call.parameters.value("p_revision", Json()), call.parameters.value("p_changes", Json())});
        }
        return sent;
    };

    queue([&] { runTask(f.repository->create(named("A"))); });
    f.client->calls.clear();
    runTask(f.repository->sync());
    // Each snapshot is recorded as a pair of p_revision and p_changes. The first read from 1 is
    // unchanged, the send raises the revision to 2, and the second read from 1 gets the increment
    // to 2.
    EXPECT_EQ(reads(), (std::vector<Json>{{1, true}, {1, true}}));
    SnapshotRef stored = runTask(f.rawStore()->snapshot());
    EXPECT_EQ(stored->revision(), 2);
    ASSERT_EQ(stored->personal.size(), 1u);
    EXPECT_EQ(f.repository->pendingCount(), 0);

    namesAnUnknownList = true;
    queue([&] { runTask(f.repository->create(named("B"))); });
    f.client->calls.clear();
    runTask(f.repository->sync());
    // This increment names a list the store does not know, so the cycle reads again in full with a
    // null revision. That full read drops the personal record the earlier increment had stored.
    EXPECT_EQ(reads(), (std::vector<Json>{{2, true}, {2, true}, {nullptr, true}}));
    stored = runTask(f.rawStore()->snapshot());
    EXPECT_EQ(stored->revision(), 3);
    EXPECT_TRUE(stored->personal.empty());
    EXPECT_EQ(f.repository->pendingCount(), 0);
}

TEST_F(SyncTest, ManyRequestsWhileACycleWaitsMakeOneCycle)
{
    runTask(f.repository->sync());
    f.client->calls.clear();
    // The task is created but not awaited. The ten syncSoon requests arrive while it is still
    // pending and fold into one queued cycle.
    auto blocker = f.repository->sync(); // runs now; the requests below wait behind it
    for (int i = 0; i < 10; ++i)
        f.repository->syncSoon();
    runTask(std::move(blocker));
    runTask(f.repository->sync()); // the queue has drained when this one runs
    // One snapshot for the blocker, one for all ten syncSoon requests, and one for the final sync.
    EXPECT_EQ(calls("pw_snapshot"), 3);
}

TEST_F(SyncTest, ACommandIsSentAtOnceAndARefusalFailsIt)
{
    // A command is sent as a mutation at once rather than queued, and the fixture applies it.
    runTask(f.repository->command("leave", {{"list_id", "x"}}));
    EXPECT_EQ(mutated.size(), 1u);
    f.client->answer = [](const FakeBackendClient::Call& call) -> Json {
        if (call.name == QLatin1String("pw_mutate"))
            throw BackendError("P0001", "invitation_expired", "", "", 400);
        return {{"unchanged", true}, {"revision", 1}};
    };
    f.client->calls.clear();
    try {
        runTask(f.repository->command("accept", {{"id", "i"}}));
        ADD_FAILURE() << "the refused command succeeded";
    } catch (const BackendError& e) {
        EXPECT_EQ(e.message(), "invitation_expired");
    }
    EXPECT_EQ(calls("pw_snapshot"), 0); // no cycle after a failed command
}

TEST_F(SyncTest, AChangeRefusedForItsSizeOrShapeIsReviewableAndLaterChangesGoOn)
{
    // A data refusal and a 413 size refusal both leave the change for review, with the marks
    // invalid_data and too_large, and the later change is still sent.
    for (const char* answer : {"invalid_data", "*413*"}) {
        SCOPED_TRACE(answer);
        mutated.clear();
        const auto ids = queue([&] {
            runTask(f.repository->create(named("A")));
            runTask(f.repository->create(named("B")));
        });
        refuse[ids[0]] = answer;
        runTask(f.repository->sync());
        EXPECT_TRUE(f.repository->online());
        EXPECT_EQ(mutated, std::vector<std::string>{ids[1]});
        EXPECT_EQ(marks()[ids[0]], std::string(answer) == "*413*" ? "too_large" : "invalid_data");
        ASSERT_EQ(f.repository->conflicts().size(), 1u);
        const PendingChange rejected = f.repository->conflicts().front();
        EXPECT_FALSE(f.repository->canRetry(rejected)); // it would only be refused again
        runTask(f.repository->discardConflict(rejected));
        EXPECT_EQ(f.repository->pendingCount(), 0);
    }
}

TEST_F(SyncTest, ContentThatCouldNeverBeSentIsRefusedBeforeItIsQueued)
{
    offline = true; // the queued list stays shown
    runTask(f.repository->create(named("A")));
    const std::string list = f.list("A").id();
    const auto before = runTask(f.rawStore()->changes()).size();
    // 70000 characters exceed the limit of one change. Forty notes of 30000 characters, 1,200,000
    // bytes in all, exceed the 1,048,576 bytes of a MiB for one request.
    const std::string longNote(70000, 'x');     // one envelope over its limit
    const std::vector<Json> many(40, Json{{"name", "n"}, {"note", std::string(30000, 'y')}}); // a request over 1 MiB
    const std::function<void()> writes[] = {
        [&] { runTask(f.repository->saveItem(list, Json{{"name", "n"}, {"note", longNote}})); },
        [&] { runTask(f.repository->create(named("Big"), many)); },
    };
    for (const auto& write : writes) {
        EXPECT_EQ(errorOf([&] { write(); }), "too_large") << "an unsendable change was queued";
    }
    // The refused writes leave both the queue and the shown lists unchanged.
    EXPECT_EQ(runTask(f.rawStore()->changes()).size(), before);
    EXPECT_EQ(f.repository->lists().size(), 1u);
}

TEST_F(SyncTest, ACycleThatCannotReachTheBackendIsTriedAgainSoonWithGrowingWaits)
{
    // The app's first wait, then longer steps, so that no retry runs while the test looks at the schedule.
    const auto reopen = [&](Backoff waits) {
        // The backoff is set before restart, so the restarted repository uses it.
        f.retry = waits;
        f.restart();
        runTask(f.repository->sync()); // after the cycle of the start, online
    };
    reopen(Backoff(ListRepository::retryFirst, ListRepository::retryLongest));
    const auto retry = [&]() -> const QTimer& { return f.repository->retryTimer(); };
    const auto scheduled = [&](std::chrono::milliseconds step) {
        EXPECT_FALSE(f.repository->online());
        ASSERT_TRUE(retry().isActive());
        // The check accepts any interval from half the step up to the step; for a 1000 ms step
        // that is 500 to 1000 ms.
        EXPECT_LE(retry().interval(), step.count());
        EXPECT_GE(retry().interval(), step.count() / 2);
    };
    offline = true;
    runTask(f.repository->sync());
    scheduled(1000ms);

    offline = false;
    reopen(Backoff(1h, 4h));
    offline = true;
    // Each failed cycle doubles the wait from 1 h until it reaches the 4 h ceiling, where it
    // stays.
    for (const std::chrono::milliseconds step : {1h, 2h, 4h, 4h}) {
        SCOPED_TRACE(step.count());
        runTask(f.repository->sync());
        scheduled(step);
    }
    offline = false;
    runTask(f.repository->sync());
    EXPECT_TRUE(f.repository->online());
    EXPECT_FALSE(retry().isActive());
    offline = true;
    runTask(f.repository->sync());
    scheduled(1h); // a success starts the waits over
    offline = false;
    runTask(f.repository->sync());

    // Only a backend out of reach is tried again early; one that answered with a fault waits for the periodic cycle.
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool retried;
    };
    const Case cases[] = {
        {"no connection", [] { throw NetworkError("Connection refused"); }, true},
        {"no answer in time", [] { throw TimeoutError("the backend did not answer in time"); }, true},
        {"unavailable", [] { throw BackendError("unavailable", "The service is unavailable.", "", "", 503); }, true},
        {"a fault of the service", [] { throw BackendError("XX000", "internal", "", "", 500); }, false},
    };
    const auto answering = f.client->answer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every call throws the error of the case, so the cycle fails at its first request.
        f.client->answer = [&c](const FakeBackendClient::Call&) -> Json {
            c.fail();
            return {};
        };
        runTask(f.repository->sync());
        EXPECT_FALSE(f.repository->online());
        // A network error, a timeout and a 503 schedule an early retry; a 500 does not.
        EXPECT_EQ(retry().isActive(), c.retried);
        f.client->answer = answering;
        // With the normal answer restored, this sync brings the repository back online before the
        // next case.
        runTask(f.repository->sync());
    }
}

TEST_F(SyncTest, TheRetryRunsACycleByItself)
{
    // A 10 ms backoff lets the timer fire within the wait below, without the test calling sync.
    f.retry = Backoff(10ms, 10ms);
    f.restart();
    runTask(f.repository->sync());
    offline = true;
    runTask(f.repository->sync());
    ASSERT_FALSE(f.repository->online());
    offline = false;
    // qWaitFor runs the event loop for up to 10 s, so the retry timer can run its cycle and bring
    // the repository online.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.repository->online(); }, 10000));
}
