// Every write of the store, with each of its SQL statements failing in turn: afterwards the file holds the whole
// write or none of it, the store's memory agrees with the file, and the store takes the next write.
#include "core/database/local_store.h"
#include "support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace pw;
using pw::test::runTask;

namespace {

// Reads a snapshot from JSON text.
SnapshotRef snapshotOf(const std::string& json) { return Snapshot::fromJson(parseJson(json)); }
JsonRef record(const std::string& json) { return std::make_shared<const Json>(parseJson(json)); }
// Builds a queued change with no rejection. Its body records its own id under "n", so each change
// is distinct in stateOf.
PendingChange change(const std::string& id) { return {id, parseJson(R"({"action":"x","n":")" + id + R"("})"), std::nullopt}; }

// The seed state: revision 3, one list and two items.
const char* const serverState = R"({"revision":3,"lists":[{"id":"l1"}],"items":[{"id":"i1"},{"id":"i2"}]})";

// What a start reads from the store: the snapshot's text and the outbox.
std::string stateOf(LocalStore& store)
{
    // The snapshot text, then one line per queued change with its id, body and rejection, or "-"
    // when there is none. Two equal strings mean a start would read the same state.
    std::string out = runTask(store.snapshot())->text() + "\n";
    for (const auto& queued : runTask(store.changes()))
        out += queued.id + " " + compactJson(queued.body) + " " + queued.rejection.value_or("-") + "\n";
    return out;
}

struct WritePath {
    const char* name;
    // The write under test. It takes the store and returns the task that performs the write.
    std::function<QCoro::Task<>(LocalStore&)> write;
};

class Seeded {
public:
    // Every run starts from the same file: serverState installed, then c1 and c2 queued.
    Seeded()
    {
        store_ = runTask(LocalStore::forAccount(dir_.path(), "local"));
        runTask(store_->replace(snapshotOf(serverState)));
        // queue() takes its change by reference: it must outlive the task.
        const PendingChange c1 = change("c1"), c2 = change("c2");
        runTask(store_->queue(c1));
        runTask(store_->queue(c2));
    }
    LocalStore& store() { return *store_; }
    // Closes and drops the store before opening the same file again, so the new store reads only
    // what reached disk. store() must not be used afterwards.
    std::unique_ptr<LocalStore> reopen()
    {
        store_->close();
        store_.reset();
        return runTask(LocalStore::forAccount(dir_.path(), "local"));
    }

private:
    // dir_ is declared before store_, so the store is destroyed before its folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<LocalStore> store_;
};

} // namespace

TEST(LocalStoreFaults, EveryWriteIsWholeOrAbsentWhicheverStatementFails)
{
    // These outlive every task that queues them, as queue() requires.
    const PendingChange c3 = change("c3"), next = change("next");
    // edited changes i1's content. reshaped replaces i2 with i3 under the same revision.
    const auto edited = snapshotOf(R"({"revision":3,"lists":[{"id":"l1"}],"items":[{"id":"i1","n":1},{"id":"i2"}]})");
    const auto reshaped = snapshotOf(R"({"revision":3,"lists":[{"id":"l1"}],"items":[{"id":"i1"},{"id":"i3"}]})");
    const WritePath paths[] = {
        {"queue", [&](LocalStore& s) { return s.queue(c3); }},
        {"queue replacing", [&](LocalStore& s) { return s.queue(c3, std::string("c1")); }},
        {"replace with completed changes",
         [](LocalStore& s) { return s.replace(snapshotOf(R"({"revision":4,"lists":[],"items":[]})"), {"c1", "c2"}); }},
        {"mark rejected", [](LocalStore& s) { return s.markRejected("c2", "gone"); }},
        {"drop", [](LocalStore& s) { return s.drop("c1"); }},
        {"erase", [](LocalStore& s) { return s.erase(); }},
        {"local item edit",
         [&](LocalStore& s) {
             return s.writeLocal(edited, {{"i1", record(R"({"id":"i1","n":1})")}}, {}, false);
         }},
        {"local rewrite",
         [&](LocalStore& s) { return s.writeLocal(reshaped, {{"i3", record(R"({"id":"i3"})")}}, {"i2"}, true); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        std::string before, after;
        {
            // A run with no fault gives the state after a successful write.
            Seeded clean;
            before = stateOf(clean.store());
            runTask(path.write(clean.store()));
            after = stateOf(*clean.reopen());
        }
        // A write that changed nothing would make the whole-or-nothing check prove nothing.
        ASSERT_NE(before, after);
        int failures = 0;
        for (int index = 0;; ++index) {
            SCOPED_TRACE("failing statement " + std::to_string(index));
            Seeded seeded;
            LocalStore& store = seeded.store();
            // Makes the statement at this index fail. faultFired() later tells whether the write
            // reached it.
            runTask(store.failStatementForTesting(index));
            bool failed = false;
            try {
                runTask(path.write(store));
            } catch (const std::exception&) {
                failed = true;
            }
            const bool fired = store.faultFired();
            failures += failed ? 1 : 0;

            // -1 turns the fault off again before the checks.
            runTask(store.failStatementForTesting(-1));
            const std::string remembered = stateOf(store);
            // After a failure, memory must hold the seed state. If the write succeeded despite the
            // fault, memory must hold the full result.
            EXPECT_TRUE(remembered == (failed ? before : after)) << remembered;
            // The store must still accept a write after the failure. Reopening then shows whether
            // the file agrees with memory.
            runTask(store.queue(next));
            const std::string expectedNext = stateOf(store);
            auto reopened = seeded.reopen();
            const std::string stored = stateOf(*reopened);
            EXPECT_EQ(stored, expectedNext) << "the store's memory and its file differ";
            if (!fired)
                break; // the write ran fewer statements than this
        }
        // At least one index must have made the write throw, or this path was never tested.
        EXPECT_GT(failures, 0) << "no fault reached this write";
    }
}
