/*
 * Exercises the sync scheduler against a fake sync target, driving its cycles through a serial
 * queue. The tests check that requests coalesce, that retry waits grow and then reset, when the
 * device gets reported, and that close waits for work already in flight. The fixture rebuilds the
 * queue and the scheduler for each scenario, and always closes the queue before the scheduler. A
 * separate test wires a realtime client to a fake backend server and signs in. It then checks that
 * subscribing and each pushed change signal bring a cycle, and that close leaves the channel.
 */
#include "core/backend/auth_client.h"
#include "core/backend/realtime_client.h"
#include "core/common/completion.h"
#include "core/common/errors.h"
#include "core/config/secure_session_storage.h"
#include "core/sync/serial_queue.h"
#include "core/sync/sync_scheduler.h"
#include "core/sync/sync_target.h"
#include "support/fake_backend_server.h"
#include "support/fake_clock.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

using namespace pw;
using namespace std::chrono_literals;
using pw::test::runTask;
using Result = SyncOutcome::Result;

namespace {

// Spins the Qt event loop until the condition holds or 10 seconds pass, so that timer-driven and
// socket-driven cycles can fire. It returns false on timeout.
bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

// Answers every cycle with `result`; a device report waits for `reportGate` when one is set.
class FakeEngine final : public SyncTarget {
public:
    Result result = Result::unchanged;
    int cycles = 0;
    std::function<void()> during; // runs inside the next cycle
    int reports = 0;
    // When set, a report throws NetworkError after its gate opens, so the scheduler must not count
    // that report as done.
    bool reportFails = false;
    std::shared_ptr<Completion> reportGate;

    QCoro::Task<SyncOutcome> cycle() override
    {
        ++cycles;
        // The hook is cleared before it runs, so it fires in one cycle only, even when it asks for
        // more cycles.
        if (auto now = std::exchange(during, nullptr))
            now();
        SyncOutcome outcome;
        outcome.result = result;
        // The backend counts as reached exactly when the result counts as success, so the fake
        // never reports reaching the backend on a result that failed that test.
        outcome.reached = outcome.succeeded();
        co_return outcome;
    }
    QCoro::Task<> reportDevice() override
    {
        ++reports;
        // Holds the report open, which lets a test watch close while a report is still running.
        Completion::Awaiter gate{reportGate};
        co_await gate;
        if (reportFails)
            throw NetworkError("offline");
    }
};

class SyncSchedulerTest : public ::testing::Test {
protected:
    // Closing here means no timer or queued cycle outlives the test.
    ~SyncSchedulerTest() override { close(); }

    // Closes any earlier scheduler, then builds a fresh queue and scheduler around the same
    // engine, so the engine's counters carry over unless a test resets them. The 1h defaults keep
    // the timers from firing during a test.
    void make(Backoff retry = Backoff(1h, 1h), std::chrono::milliseconds period = 1h, RealtimeClient* realtime = nullptr)
    {
        close();
        queue = std::make_unique<SerialQueue>();
        scheduler = std::make_unique<SyncScheduler>(engine, *queue, realtime, retry, period);
    }
    // As the repository closes: its queue first, then the scheduler.
    void close()
    {
        if (!scheduler)
            return;
        queue->close();
        // Blocks until the scheduler's close finishes, including any report still in flight.
        runTask(scheduler->close());
        scheduler.reset();
    }
    // Every cycle asked for so far has run, and those they asked for.
    void settle()
    {
        runTask(queue->drained());
        // The first drain runs the cycles queued so far. A cycle that requests another while
        // running queues it behind itself, and only this second drain waits for that follow-up.
        runTask(queue->drained());
    }
    void scheduled(std::chrono::milliseconds step) const
    {
        ASSERT_TRUE(scheduler->retryTimer().isActive());
        // Accepts an armed interval between step/2 and step, allowing the scheduler to shorten a
        // wait by up to half; for step 4h, any interval from 2h to 4h passes.
        EXPECT_LE(scheduler->retryTimer().interval(), step.count());
        EXPECT_GE(scheduler->retryTimer().interval(), step.count() / 2);
    }

    FakeEngine engine;
    std::unique_ptr<SerialQueue> queue;
    std::unique_ptr<SyncScheduler> scheduler;
};

} // namespace

TEST_F(SyncSchedulerTest, RequestsWhileACycleWaitsShareItAndOneMadeDuringACycleGetsTheNext)
{
    make();
    // Other work holds the queue: the requests made meanwhile wait, and one cycle serves them all.
    const auto gate = std::make_shared<Completion>();
    // Occupies the queue until the gate finishes, so scheduled cycles have to wait behind it.
    auto hold = [gate]() -> QCoro::Task<> {
        Completion::Awaiter turn{gate};
        co_await turn;
    };
    QCoro::Task<> holding = queue->run(hold);
    // Five requests while the queue is busy must collapse into a single pending cycle.
    for (int i = 0; i < 5; ++i)
        scheduler->syncSoon();
    EXPECT_EQ(engine.cycles, 0);
    gate->finish();
    runTask(std::move(holding));
    settle();
    EXPECT_EQ(engine.cycles, 1);

    // A request while a cycle runs may concern what that cycle already read: it is served by another.
    engine.during = [this] {
        scheduler->syncSoon();
        scheduler->syncSoon();
    };
    scheduler->syncSoon();
    settle();
    EXPECT_EQ(engine.cycles, 3);
}

TEST_F(SyncSchedulerTest, AnUnreachableBackendIsTriedAgainSoonerWithGrowingWaitsAndARevokedDeviceNeverAgain)
{
    // Waits start at 1h and double up to a cap of 4h: 1h, 2h, 4h, 4h.
    make(Backoff(1h, 4h));
    engine.result = Result::unreachable;
    for (const std::chrono::milliseconds step : {1h, 2h, 4h, 4h}) {
        SCOPED_TRACE(step.count());
        runTask(scheduler->runCycle());
        scheduled(step);
    }
    engine.result = Result::unchanged;
    // A successful cycle clears the pending retry.
    runTask(scheduler->runCycle());
    EXPECT_FALSE(scheduler->retryTimer().isActive());
    engine.result = Result::unreachable;
    runTask(scheduler->runCycle());
    scheduled(1h); // a cycle that reached the backend starts the waits over
    engine.result = Result::stored;
    runTask(scheduler->runCycle());
    engine.result = Result::failed;
    runTask(scheduler->runCycle());
    EXPECT_FALSE(scheduler->retryTimer().isActive()) << "a backend that answered with a fault waits for the period";

    // The retry and the periodic cycles run by themselves.
    make(Backoff(10ms, 10ms));
    engine.cycles = 0;
    engine.result = Result::unreachable;
    runTask(scheduler->runCycle());
    ASSERT_TRUE(waitFor([&] { return engine.cycles >= 3; }));
    make(Backoff(1h, 1h), 10ms);
    engine.cycles = 0;
    engine.result = Result::unchanged;
    // Starting runs one cycle synchronously, and the 10ms period then brings more.
    scheduler->start("user");
    EXPECT_EQ(engine.cycles, 1) << "a cycle at the start";
    ASSERT_TRUE(waitFor([&] { return engine.cycles >= 3; }));

    // Revoked: the timers stop and nothing asks for a cycle again.
    engine.result = Result::unreachable;
    runTask(scheduler->runCycle());
    ASSERT_TRUE(scheduler->retryTimer().isActive());
    engine.result = Result::revoked;
    runTask(scheduler->runCycle());
    EXPECT_TRUE(scheduler->stopped());
    EXPECT_FALSE(scheduler->retryTimer().isActive());
    // After revocation neither a direct run nor a request reaches the engine, so the count stays
    // fixed.
    const int cycles = engine.cycles;
    runTask(scheduler->runCycle());
    scheduler->syncSoon();
    settle();
    EXPECT_EQ(engine.cycles, cycles);
}

TEST_F(SyncSchedulerTest, TheDeviceIsReportedOnceAfterACycleReachedTheBackendAndCloseWaitsForTheReport)
{
    make();
    // A cycle that never reached the backend must not trigger a report.
    engine.result = Result::unreachable;
    runTask(scheduler->runCycle());
    EXPECT_EQ(engine.reports, 0) << "reported without reaching the backend";
    engine.result = Result::unchanged;
    // The report is attempted and throws. The scheduler leaves it unrecorded, so the next reaching
    // cycle tries it again.
    engine.reportFails = true;
    runTask(scheduler->runCycle());
    EXPECT_EQ(engine.reports, 1);
    engine.reportFails = false;
    runTask(scheduler->runCycle());
    EXPECT_EQ(engine.reports, 2) << "a failed report is sent again after the next cycle";
    runTask(scheduler->runCycle());
    EXPECT_EQ(engine.reports, 2) << "reported again after it went through";

    // A fresh scheduler forgets that the device was reported, so a report is due again.
    make();
    engine.reports = 0;
    // The gate keeps the first report pending across both cycles and into close.
    engine.reportGate = std::make_shared<Completion>();
    runTask(scheduler->runCycle());
    runTask(scheduler->runCycle());
    EXPECT_EQ(engine.reports, 1) << "a second report while one runs";
    // Same order as the fixture's close: the queue first, then the scheduler. One processEvents
    // turn gives close a chance to finish early, which must not happen while the report waits.
    queue->close();
    QCoro::Task<> closing = scheduler->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(closing.isReady()) << "closed while the report still runs";
    engine.reportGate->finish();
    runTask(std::move(closing));
    const int cycles = engine.cycles;
    // After close, a request must not run a cycle even when events are processed.
    scheduler->syncSoon();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.cycles, cycles) << "a cycle after close";
    // Resetting here makes the fixture's destructor skip its close, so the queue and the scheduler
    // are not closed twice.
    scheduler.reset();
}

TEST(SyncSchedulerRealtime, TheUsersSignalsBringCyclesUntilCloseLeavesTheChannel)
{
    const std::string userId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    test::FakeBackendServer server;
    // Every request gets the same signed-in session, which is enough for both sign-in and the
    // realtime connection.
    server.handler = [&](const test::FakeRequest&) {
        return test::FakeAnswer::json(200, test::authSession("access-1", "refresh-1", userId, "ada@example.org"));
    };
    test::InMemorySecureStore store;
    test::FakeClock clock;
    QNetworkAccessManager network;
    SecureSessionStorage storage{store, server.config().sessionStorageKey()};
    AuthClient auth{server.config(), network, storage, clock};
    runTask(auth.signIn("ada@example.org", "pw"));
    RealtimeClient realtime(server.config(), auth);

    FakeEngine engine;
    SerialQueue queue;
    SyncScheduler scheduler(engine, queue, &realtime, Backoff(1h, 1h), 1h);
    // Start runs one cycle at once, and a second one follows when the channel subscription
    // completes.
    scheduler.start(userId);
    EXPECT_EQ(engine.cycles, 1);
    ASSERT_TRUE(waitFor([&] { return engine.cycles == 2; })) << "no cycle once subscribed";
    // Exactly one join frame may be sent, on a topic built from a fixed prefix and the user id,
    // with a filter limited to that user's rows.
    const std::vector<Json> joins = server.framesWith("phx_join");
    ASSERT_EQ(joins.size(), 1u);
    const std::string topic = "realtime:pemberwick:" + userId;
    EXPECT_EQ(joins[0]["topic"], topic);
    EXPECT_EQ(joins[0]["payload"]["config"]["postgres_changes"][0]["filter"], "user_id=eq." + userId);

    // Builds a frame the way the server pushes an insert into the signals table, with a null ref
    // because it answers no request.
    Json change = Json::object();
    change["topic"] = topic;
    change["event"] = "postgres_changes";
    change["payload"] = parseJson(R"({"data":{"schema":"public","table":"pw_signals","type":"INSERT"}})");
    change["ref"] = nullptr;
    server.push(change);
    ASSERT_TRUE(waitFor([&] { return engine.cycles == 3; })) << "no cycle on a signal";

    // Closing the scheduler must send a leave for the same topic that was joined.
    queue.close();
    runTask(scheduler.close());
    ASSERT_TRUE(waitFor([&] { return server.framesWith("phx_leave").size() == 1; }));
    EXPECT_EQ(server.framesWith("phx_leave")[0]["topic"], topic);
}
