/*
 * Tests LocalStore against a real SQLite file in a temporary folder. Results are checked through
 * the store, through a second read-only connection, and after reopening the store. The tests cover
 * which account names may name a file, schema creation and the upgrade from version 1, outbox
 * order and rejections, and how replace, update, writeLocal and erase move items between the
 * snapshot body and local_items rows. They also check reads that reject bodies which are not
 * objects, and that multi-statement writes leave nothing behind when a trigger aborts them partway
 * through.
 */
#include "core/common/errors.h"
#include "core/database/local_store.h"
#include "support/error_code.h"
#include "support/run_task.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::errorOf;
using pw::test::runTask;

namespace {

JsonRef record(const std::string& json) { return std::make_shared<const Json>(parseJson(json)); }

SnapshotRef snapshotOf(const std::string& json) { return Snapshot::fromJson(parseJson(json)); }

class LocalStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The folder is nested and does not exist yet, so forAccount has to create it. It is declared
    // after dir and before store, because store's initialiser uses it.
    QString folder = dir.filePath(QStringLiteral("nested/app-support"));
    std::unique_ptr<LocalStore> store = runTask(LocalStore::forAccount(folder, "local"));

    std::string path() const { return QDir(folder).filePath(LocalStore::fileName("local")).toStdString(); }

    // A second connection that looks at the file as SQLite sees it.
    std::string query(const std::string& sql) const
    {
        SQLite::Database db(path(), SQLite::OPEN_READONLY);
        SQLite::Statement statement(db, sql);
        std::string out;
        while (statement.executeStep()) {
            for (int i = 0; i < statement.getColumnCount(); ++i)
                out += (i ? "|" : "") + (statement.getColumn(i).isNull() ? "null" : statement.getColumn(i).getString());
            out += ";";
        }
        return out;
    }

    // Writes to the file over its own connection, to set up rows or triggers that the store itself
    // would never produce.
    void exec(const std::string& sql) const
    {
        SQLite::Database db(path(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }

    // The store as a fresh start reads it.
    std::unique_ptr<LocalStore> reopen()
    {
        store->close();
        store.reset();
        return runTask(LocalStore::forAccount(folder, "local"));
    }

    // Appends "!" and the rejection to a rejected change's id, for example "c!version_conflict".
    static std::vector<std::string> ids(const std::vector<PendingChange>& changes)
    {
        std::vector<std::string> out;
        for (const auto& change : changes)
            out.push_back(change.id + (change.rejection ? "!" + *change.rejection : ""));
        return out;
    }
};

} // namespace

TEST_F(LocalStoreTest, OnlyAUuidOrTheLocalAccountNamesADatabaseFile)
{
    // The folder is listed first, so the test can show that refused names created no file.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Path escapes, the empty name and an upper-case "LOCAL" are all refused. Only the exact
    // "local" or a UUID is accepted.
    for (const char* id : {"../elsewhere", "a/b", "7c9e6679-7425-40de-944b-e07fc1f90ae7/..", "", "LOCAL"}) {
        EXPECT_EQ(errorOf([&] { runTask(LocalStore::forAccount(folder, id)); }), "invalid_account")
            << id << " named a file";
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_NO_THROW(runTask(LocalStore::forAccount(folder, "7c9e6679-7425-40de-944b-e07fc1f90ae7")));
}

TEST_F(LocalStoreTest, ANewDatabaseIsEmptyAtSchemaVersion2InAFolderItCreated)
{
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path())));
    EXPECT_TRUE(runTask(store->snapshot())->empty());
    EXPECT_TRUE(runTask(store->changes()).empty());
    EXPECT_EQ(query("pragma user_version"), "2;");
    EXPECT_EQ(query("pragma journal_mode"), "wal;");
}

TEST_F(LocalStoreTest, UpgradesAVersion1DatabaseKeepingItsSnapshot)
{
    // The store is closed and its file removed, then a version 1 file is built by hand. That
    // schema has no local_rows column and no local_items table.
    store->close();
    store.reset();
    QFile::remove(QString::fromStdString(path()));
    {
        SQLite::Database db(path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("create table snapshot (id integer primary key check(id=1), body text not null)");
        db.exec("create table outbox ( sequence integer primary key autoincrement, id text not null unique, body "
                "text not null, rejection text )");
        db.exec(R"(insert into snapshot values (1, '{"revision":4,"lists":[],"items":[{"id":"i1"}]}'))");
        db.exec(R"(insert into outbox(id, body) values ('c1', '{"action":"x"}'))");
        db.exec("pragma user_version=1");
    }
    store = runTask(LocalStore::forAccount(folder, "local"));
    EXPECT_EQ(runTask(store->snapshot())->text(), R"({"revision":4,"lists":[],"items":[{"id":"i1"}]})");
    EXPECT_EQ(ids(runTask(store->changes())), std::vector<std::string>{"c1"});
    // After the upgrade, the existing snapshot keeps its items inside the body, which local_rows 0
    // marks.
    EXPECT_EQ(query("select local_rows from snapshot"), "0;");
    EXPECT_EQ(query("select count(*) from local_items"), "0;");
    EXPECT_EQ(query("pragma user_version"), "2;");
}

TEST_F(LocalStoreTest, QueueKeepsOrderAndRejectionsAcrossDeletionsAndRestarts)
{
    for (const char* id : {"a", "b", "c", "d"})
        runTask(store->queue({id, parseJson(R"({"action":"item_update","data":{}})"), std::nullopt}));
    runTask(store->drop("b"));
    runTask(store->markRejected("c", "version_conflict"));
    runTask(store->queue({"e", parseJson(R"({"action":"item_update"})"), std::nullopt}));
    const std::vector<std::string> expected{"a", "c!version_conflict", "d", "e"};
    EXPECT_EQ(ids(runTask(store->changes())), expected);
    store = reopen();
    EXPECT_EQ(ids(runTask(store->changes())), expected);
    // The changes took sequence numbers a=1, b=2, c=3 and d=4, so e gets 5 even though b's 2 was
    // freed.
    EXPECT_EQ(query("select sequence from outbox where id='e'"), "5;"); // sequence numbers are never reused
}

TEST_F(LocalStoreTest, ReplaceInstallsTheSnapshotAndDeletesExactlyTheCompletedChanges)
{
    // This writeLocal moves the items into rows, and local_rows becomes 1.
    runTask(store->writeLocal(snapshotOf(R"({"lists":[],"items":[{"id":"x"}],"personal":[]})"),
                              {{"x", record(R"({"id":"x"})")}}, {}, true));
    EXPECT_EQ(query("select local_rows from snapshot"), "1;");
    for (const char* id : {"a", "b", "c"})
        runTask(store->queue({id, parseJson(R"({"action":"list_update"})"), std::nullopt}));
    runTask(store->markRejected("b", "gone"));

    // Only a and c are deleted. The rejected b stays, and the server snapshot goes back into the
    // body with local_rows 0 and no item rows.
    runTask(store->replace(snapshotOf(R"({"revision":7,"lists":[{"id":"l"}],"items":[]})"), {"a", "c"}));
    EXPECT_EQ(query("select count(*) from local_items"), "0;");
    EXPECT_EQ(query("select local_rows, body from snapshot"), R"(0|{"revision":7,"lists":[{"id":"l"}],"items":[]};)");
    EXPECT_EQ(ids(runTask(store->changes())), std::vector<std::string>{"b!gone"});
    store = reopen();
    EXPECT_EQ(runTask(store->snapshot())->revision(), 7);
    EXPECT_EQ(ids(runTask(store->changes())), std::vector<std::string>{"b!gone"});
}

TEST_F(LocalStoreTest, WriteLocalBreaksItemsOutInOrderThenUpdatesOneRowInPlace)
{
    runTask(store->replace(snapshotOf(
        R"({"lists":[{"id":"l"}],"items":[{"id":"1","n":1},{"id":"2","n":2},{"id":"3","n":3}],"personal":[]})")));
    // Changing item 2 and adding item 4 on a snapshot whose items are still inside the body.
    runTask(store->writeLocal(
        snapshotOf(R"({"lists":[{"id":"l"}],"items":[{"id":"1","n":1},{"id":"2","n":20},{"id":"3","n":3},{"id":"4"}],"personal":[]})"),
        {{"2", record(R"({"id":"2","n":20})")}, {"4", record(R"({"id":"4"})")}}, {}, false));
    // The body keeps lists and personal but drops its items, which now live in rows in snapshot
    // order: 1, 2, 3, 4.
    EXPECT_EQ(query("select local_rows, body from snapshot"), R"(1|{"lists":[{"id":"l"}],"personal":[]};)");
    EXPECT_EQ(query("select id from local_items order by rowid"), "1;2;3;4;");

    // One changed item with a row already: only that row changes; the snapshot row is not written.
    exec("create table writes (n integer); create trigger snapshot_written after update on snapshot begin insert "
         "into writes values (1); end;");
    runTask(store->writeLocal(snapshotOf(R"({"lists":[{"id":"l"}],"items":[],"personal":[]})"),
                              {{"1", record(R"({"id":"1","n":10})")}}, {}, false));
    EXPECT_EQ(query("select count(*) from writes"), "0;");

    // A removed item goes; the order of the rest stays.
    runTask(store->writeLocal(snapshotOf(R"({"lists":[{"id":"l"}],"items":[],"personal":[]})"), {}, {"3"}, false));
    store = reopen();
    EXPECT_EQ(runTask(store->snapshot())->text(),
              R"({"lists":[{"id":"l"}],"personal":[],"items":[{"id":"1","n":10},{"id":"2","n":20},{"id":"4"}]})");
}

TEST_F(LocalStoreTest, UpdateRewritesOnlyChangedItemRowsAndDeletesTheCompletedChanges)
{
    runTask(store->replace(snapshotOf(
        R"({"revision":1,"lists":[{"id":"l"}],"items":[{"id":"1","seq":1},{"id":"2","seq":2},{"id":"3","seq":3}]})")));
    for (const char* id : {"a", "b"})
        runTask(store->queue({id, parseJson(R"({"action":"item_update"})"), std::nullopt}));

    // Item 2 changed, 3 went, 4 is new; the list record changed as well.
    const auto next = snapshotOf(R"({"revision":2,"lists":[{"id":"l","v":2}],)"
                                 R"("items":[{"id":"1","seq":1},{"id":"2","seq":2,"v":2},{"id":"4","seq":4}]})");
    // The arguments are: the new snapshot, the changed or new items (2 and 4), the removed item
    // (3), and the completed changes (a).
    runTask(store->update(next, {{"2", next->items[1]}, {"4", next->items[2]}}, {"3"}, {"a"}));
    EXPECT_EQ(query("select local_rows, body from snapshot"), R"(1|{"revision":2,"lists":[{"id":"l","v":2}]};)");
    EXPECT_EQ(query("select id from local_items order by rowid"), "1;2;4;");
    EXPECT_EQ(ids(runTask(store->changes())), std::vector<std::string>{"b"});

    // Unchanged items are not written again.
    exec("create table writes (id text); create trigger item_written after update on local_items begin insert "
         "into writes values (new.id); end;");
    const auto later = snapshotOf(R"({"revision":3,"lists":[{"id":"l","v":2}],)"
                                  R"("items":[{"id":"1","seq":1},{"id":"2","seq":2,"v":3},{"id":"4","seq":4}]})");
    runTask(store->update(later, {{"2", later->items[1]}}, {}, {"b"}));
    EXPECT_EQ(query("select id from writes"), "2;");
    store = reopen();
    EXPECT_EQ(runTask(store->snapshot())->text(), R"({"revision":3,"lists":[{"id":"l","v":2}],)"
                                                  R"("items":[{"id":"1","seq":1},{"id":"2","seq":2,"v":3},{"id":"4","seq":4}]})");
    EXPECT_TRUE(runTask(store->changes()).empty());
}

TEST_F(LocalStoreTest, WriteLocalWithoutASnapshotRowCreatesItWithItemRows)
{
    // With no snapshot row yet, writeLocal inserts one and marks it as using item rows.
    runTask(store->writeLocal(snapshotOf(R"({"lists":[{"id":"l"}],"items":[{"id":"a"}],"personal":[]})"),
                              {{"a", record(R"({"id":"a"})")}}, {}, false));
    EXPECT_EQ(query("select local_rows from snapshot"), "1;");
    EXPECT_EQ(query("select id from local_items"), "a;");
}

TEST_F(LocalStoreTest, EraseEmptiesEverything)
{
    runTask(store->replace(snapshotOf(R"({"revision":1,"items":[{"id":"a"}]})")));
    runTask(store->queue({"c", parseJson("{}"), std::nullopt}));
    runTask(store->erase());
    EXPECT_TRUE(runTask(store->snapshot())->empty());
    EXPECT_TRUE(runTask(store->changes()).empty());
    // Snapshot, outbox and item rows must add up to zero.
    EXPECT_EQ(query("select (select count(*) from snapshot)+(select count(*) from outbox)+(select count(*) from "
                    "local_items)"),
              "0;");
}

TEST_F(LocalStoreTest, BodiesThatAreNotObjectsFailTheRead)
{
    // The store is closed before the raw insert. Opening still succeeds, and only the snapshot()
    // read fails.
    store->close();
    store.reset();
    exec(R"(insert into snapshot(id, body) values (1, '[1,2]'))");
    store = runTask(LocalStore::forAccount(folder, "local"));
    EXPECT_THROW(runTask(store->snapshot()), FormatError);

    // An outbox body that is a JSON string fails changes() in the same way.
    exec(R"(delete from snapshot; insert into outbox(id, body) values ('c', '"text"'))");
    store = reopen();
    EXPECT_THROW(runTask(store->changes()), FormatError);
}

TEST_F(LocalStoreTest, ManyItemRowsReadBackInOrderAndOneThatIsNoObjectFailsTheRead)
{
    // Enough rows that they are parsed on several threads.
    Json items = Json::array();
    LocalStore::ItemChanges rows;
    for (int i = 0; i < 1000; ++i) {
        items.push_back({{"id", std::to_string(i)}, {"n", i}});
        // Each row holds the same content as the matching entry in items.
        rows.emplace_back(std::to_string(i), std::make_shared<const Json>(items.back()));
    }
    runTask(store->writeLocal(Snapshot::fromJson({{"lists", Json::array()}, {"items", items}}), std::move(rows), {},
                              true));
    store = reopen();
    // All 1000 rows come back in the order they were written.
    EXPECT_EQ(runTask(store->snapshot())->text(), compactJson(Json{{"lists", Json::array()}, {"items", items}}));

    // A single array body among 1000 rows fails the whole snapshot read.
    exec(R"(update local_items set body = '[]' where id = '700')");
    store = reopen();
    EXPECT_THROW(runTask(store->snapshot()), FormatError);
}

TEST_F(LocalStoreTest, EveryMultiStatementWriteIsAllOrNothing)
{
    runTask(store->replace(snapshotOf(R"({"revision":1,"lists":[],"items":[{"id":"a"}]})")));
    for (const char* id : {"c1", "c2"})
        runTask(store->queue({id, parseJson("{}"), std::nullopt}));
    // Failures injected in the middle of each transaction.
    exec("create trigger no_delete before delete on outbox when old.id='c2' begin select raise(abort, 'injected'); "
         "end;");
    EXPECT_ANY_THROW(runTask(store->replace(snapshotOf(R"({"revision":2})"), {"c1", "c2"})));
    EXPECT_ANY_THROW(runTask(store->erase()));
    EXPECT_ANY_THROW(runTask(store->update(snapshotOf(R"({"revision":2,"lists":[],"items":[]})"), {}, {"a"}, {"c1", "c2"})));
    // Queuing c3 in place of c2 has to delete c2, so it aborts in the same way.
    EXPECT_ANY_THROW(runTask(store->queue({"c3", parseJson("{}"), std::nullopt}, std::string("c2")))) << "a retried conflict";
    // The "ok" row goes in before "boom" aborts, so writeLocal must undo its first insert.
    exec("create trigger no_item before insert on local_items when new.id='boom' begin select raise(abort, "
         "'injected'); end;");
    EXPECT_ANY_THROW(runTask(store->writeLocal(snapshotOf(R"({"lists":[{"id":"new"}],"items":[]})"),
                                               {{"ok", record(R"({"id":"ok"})")}, {"boom", record(R"({"id":"boom"})")}},
                                               {}, true)));

    store = reopen();
    // Every aborted write left the file as it was seeded: the body snapshot, both queued changes
    // and no item rows.
    EXPECT_EQ(runTask(store->snapshot())->text(), R"({"revision":1,"lists":[],"items":[{"id":"a"}]})");
    EXPECT_EQ(ids(runTask(store->changes())), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(query("select local_rows from snapshot"), "0;");
    EXPECT_EQ(query("select count(*) from local_items"), "0;");
}
