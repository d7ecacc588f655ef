/*
 * Persists one account's snapshot and outbox in SQLite, running each step as a work lambda on the
 * StoreConnection's thread and awaiting it. After a write completes, the in-memory snapshot_ and
 * changes_ are set to match, so later reads skip the database. changes_ stays unset until
 * changes() first loads it, and until then writes leave it alone. The snapshot's items live inside
 * the document while local_rows is 0, or one row each in local_items while it is 1: writeLocal and
 * update move them into rows, and replace puts them back in the document.
 */
#include "core/database/local_store.h"

#include "core/common/errors.h"
#include "core/common/parallel_for.h"
#include "core/common/uuid.h"
#include "core/database/schema.h"
#include "core/database/store_native.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json.hpp>

#include <QDir>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace pw {

namespace {

// A row that does not parse to a JSON object raises a FormatError naming `what`, instead of
// handing a non-object body on.
Json parseObject(const std::string& text, const char* what)
{
    Json value = parseJson(text);
    if (!value.is_object())
        throw FormatError("Invalid store", std::string(what) + " is not a JSON object");
    return value;
}

} // namespace

// Shared with the trace callback, which runs on the connection's thread, hence the atomics. `left`
// counts the statements still to let through; -1 means disarmed.
struct LocalStore::Fault {
    std::atomic<int> left{-1};
    std::atomic<bool> fired{false};

    // Called by SQLite before each statement. At 0 it disarms, marks fired and interrupts the
    // connection, so that statement fails; above 0 it counts down. Example: index 2 lets two
    // statements run and interrupts the third.
    static int onStatement(unsigned, void* context, void* statement, void*)
    {
        auto* fault = static_cast<Fault*>(context);
        int expected = 0;
        if (fault->left.compare_exchange_strong(expected, -1)) {
            fault->fired = true;
            sqlite3_interrupt(sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement)));
        } else if (expected > 0) {
            --fault->left;
        }
        return 0;
    }
};

QString LocalStore::fileName(const std::string& accountId)
{
    // The id names a file: only a UUID (or the local account) may, never a path.
    if (accountId != "local" && !isValidUuid(accountId))
        throw StateError("invalid_account", "the account id is not a UUID");
    // For example, the local account gives "pemberwick-local.sqlite".
    return QStringLiteral("pemberwick-") + QString::fromStdString(accountId) + QStringLiteral(".sqlite");
}

QCoro::Task<std::unique_ptr<LocalStore>> LocalStore::forAccount(QString directory, std::string accountId)
{
    // fileName throws before any file or folder is created when the id is refused.
    auto connection = co_await StoreConnection::open(QDir(directory).filePath(fileName(accountId)));
    auto work = [](SQLite::Database& db) { migrateSchema(db); };
    // The schema is migrated before the store is handed out, so every method can assume the
    // current tables.
    co_await connection->run(std::move(work));
    co_return std::unique_ptr<LocalStore>(new LocalStore(std::move(connection)));
}

LocalStore::LocalStore(std::unique_ptr<StoreConnection> connection) : connection_(std::move(connection)) {}

LocalStore::~LocalStore() = default;

QCoro::Task<> LocalStore::queue(const PendingChange& change, std::optional<std::string> replacing)
{
    // Inserts before it deletes. If the insert fails, for example on an id already in the outbox
    // (the column is unique), the transaction rolls back and the replaced change is kept.
    auto work = [id = change.id, body = compactJson(change.body), replacing](SQLite::Database& db) {
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "insert into outbox(id,body) values(?,?)");
        insert.bind(1, id);
        insert.bind(2, body);
        insert.exec();
        if (replacing) {
            SQLite::Statement remove(db, "delete from outbox where id=?");
            remove.bind(1, *replacing);
            remove.exec();
        }
        transaction.commit();
    };
    co_await connection_->run(std::move(work));
    // Patched only when loaded; otherwise changes() later reads the committed rows. Appending
    // matches the table order, since the new row gets the highest sequence.
    if (changes_) {
        if (replacing)
            std::erase_if(*changes_, [&replacing](const PendingChange& c) { return c.id == *replacing; });
        changes_->push_back(change);
    }
}

QCoro::Task<std::vector<PendingChange>> LocalStore::changes()
{
    if (!changes_) {
        auto work = [](SQLite::Database& db) {
            std::vector<PendingChange> rows;
            // The autoincrement sequence gives queue order; a null rejection column becomes
            // nullopt.
            SQLite::Statement select(db, "select * from outbox order by sequence");
            while (select.executeStep()) {
                const auto rejection = select.getColumn("rejection");
                rows.push_back({select.getColumn("id").getString(),
                                parseObject(select.getColumn("body").getString(), "An outbox body"),
                                rejection.isNull() ? std::nullopt : std::optional(rejection.getString())});
            }
            return rows;
        };
        changes_ = co_await connection_->run(std::move(work));
    }
    // A copy: QCoro 0.8 moves from a non-const lvalue that is co_returned.
    co_return std::vector<PendingChange>(*changes_);
}

QCoro::Task<SnapshotRef> LocalStore::snapshot()
{
    // Loaded once and then shared as an immutable snapshot; writes below replace the cache rather
    // than invalidate it.
    if (!snapshot_) {
        auto work = [](SQLite::Database& db) -> SnapshotRef {
            SQLite::Statement select(db, "select body, local_rows from snapshot where id=1");
            // A database with no snapshot row reads as an empty snapshot.
            if (!select.executeStep())
                return std::make_shared<const Snapshot>();
            Json body = parseObject(select.getColumn(0).getString(), "The snapshot");
            // When the items are rows, they replace the document's items member. Rowid order is
            // the order of first insertion, and an upsert of an existing id keeps its rowid, so
            // each item keeps its place.
            if (select.getColumn(1).getInt() != 0) {
                // Each item parsed once here, rather than by SQLite's JSON functions first and then again as one
                // text, and on every core.
                std::vector<std::string> texts;
                SQLite::Statement rows(db, "select body from local_items order by rowid");
                while (rows.executeStep())
                    texts.push_back(rows.getColumn(0).getString());
                // Presized so that each index writes only its own slot.
                std::vector<Json> parsed(texts.size());
                constexpr std::size_t serialBelow = 256;
                parallelFor(texts.size(), [&](std::size_t i) { parsed[i] = parseObject(texts[i], "A stored item"); },
                            serialBelow);
                body["items"] = std::move(parsed);
            }
            return Snapshot::fromJson(std::move(body));
        };
        SnapshotRef loaded = co_await connection_->run(std::move(work));
        snapshot_ = std::move(loaded);
    }
    // A new reference rather than a move, so the cache stays filled.
    co_return SnapshotRef(snapshot_);
}

namespace {

// The snapshot with its items one row each: breaks them out of the document first when they are still inside it,
// then rewrites the document (with `rewrite`, or when it broke them out) and the rows of the given items.
void writeRows(SQLite::Database& db, const Snapshot& snapshot,
               const std::vector<std::pair<std::string, std::string>>& encoded, const std::vector<std::string>& removed,
               bool rewrite)
{
    SQLite::Statement localRows(db, "select local_rows from snapshot where id=1");
    const bool hasRow = localRows.executeStep();
    // True when there is no row yet or the items still sit inside the document; either way the
    // document must be written again with local_rows 1.
    const bool breakOut = !hasRow || localRows.getColumn(0).getInt() != 1;
    // Finishes the read before the writes below.
    localRows.reset();
    // With no row there are no embedded items to copy. json_each walks the items array in index
    // order (item.key) and keys each row by its id member; a repeated id fails the primary key and
    // rolls the transaction back.
    if (hasRow && breakOut) {
        db.exec("insert into local_items(id,body) select json_extract(item.value,'$.id'), item.value from "
                "snapshot, json_each(snapshot.body,'$.items') item where snapshot.id=1 order by item.key");
    }
    if (breakOut || rewrite) {
        SQLite::Statement upsert(db, "insert into snapshot(id,body,local_rows) values(1,?,1) on conflict(id) do "
                                     "update set body=excluded.body,local_rows=1");
        upsert.bind(1, snapshot.text(false));
        upsert.exec();
    }
    SQLite::Statement remove(db, "delete from local_items where id=?");
    // Removals run before upserts, so an id that is both removed and changed ends up as a row.
    for (const auto& id : removed) {
        remove.bind(1, id);
        remove.exec();
        remove.reset();
    }
    SQLite::Statement upsertItem(
        db, "insert into local_items(id,body) values(?,?) on conflict(id) do update set body=excluded.body");
    for (const auto& [id, body] : encoded) {
        upsertItem.bind(1, id);
        upsertItem.bind(2, body);
        upsertItem.exec();
        upsertItem.reset();
    }
}

// Serializes each changed item once, in the given order, which becomes rowid order for items that
// are new.
std::vector<std::pair<std::string, std::string>> encodedItems(const LocalStore::ItemChanges& changed)
{
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(changed.size());
    for (const auto& [id, item] : changed)
        encoded.emplace_back(id, compactJson(*item));
    return encoded;
}

void deleteCompleted(SQLite::Database& db, const std::vector<std::string>& completed)
{
    SQLite::Statement remove(db, "delete from outbox where id=?");
    for (const auto& id : completed) {
        remove.bind(1, id);
        remove.exec();
        remove.reset();
    }
}

} // namespace

QCoro::Task<> LocalStore::writeLocal(SnapshotRef snapshot, ItemChanges changedItems,
                                     std::vector<std::string> removedItemIds, bool rewrite)
{
    auto work = [snapshot, changed = std::move(changedItems), removed = std::move(removedItemIds),
                               rewrite](SQLite::Database& db) {
        const auto encoded = encodedItems(changed);
        // Fast path with no transaction: one changed item, nothing removed, no rewrite. Exactly
        // one updated row means the item was already a row. Zero rows (a new item, or items still
        // inside the document) falls through to the full write.
        if (!rewrite && removed.empty() && encoded.size() == 1) {
            SQLite::Statement update(db, "update local_items set body=? where id=?");
            update.bind(1, encoded.front().second);
            update.bind(2, encoded.front().first);
            if (update.exec() == 1)
                return;
        }

        // The document and the rows change together or not at all.
        SQLite::Transaction transaction(db);
        writeRows(db, *snapshot, encoded, removed, rewrite);
        transaction.commit();
    };
    co_await connection_->run(std::move(work));
    // Reached only when the work succeeded; on an exception the cached snapshot keeps its old
    // value.
    snapshot_ = std::move(snapshot);
}

QCoro::Task<> LocalStore::update(SnapshotRef snapshot, ItemChanges changedItems,
                                 std::vector<std::string> removedItemIds, std::vector<std::string> completed)
{
    auto work = [snapshot, changed = std::move(changedItems), removed = std::move(removedItemIds),
                 completed](SQLite::Database& db) {
        const auto encoded = encodedItems(changed);
        SQLite::Transaction transaction(db);
        // The document is always rewritten here, since anything outside the items may have
        // changed. Deleting the completed outbox rows in the same transaction commits a sync
        // result together with the changes it settled.
        writeRows(db, *snapshot, encoded, removed, true);
        deleteCompleted(db, completed);
        transaction.commit();
    };
    co_await connection_->run(std::move(work));
    snapshot_ = std::move(snapshot);
    _forget(completed);
}

QCoro::Task<> LocalStore::replace(SnapshotRef snapshot, std::vector<std::string> completed)
{
    auto work = [snapshot, completed](SQLite::Database& db) {
        const std::string body = snapshot->text();
        SQLite::Transaction transaction(db);
        // Rows are emptied and local_rows set to 0 (a fresh insert takes the column default 0), so
        // snapshot() reads the body exactly as written.
        db.exec("delete from local_items");
        SQLite::Statement upsert(
            db, "insert into snapshot(id,body) values(1,?) on conflict(id) do update set body=excluded.body,local_rows=0");
        upsert.bind(1, body);
        upsert.exec();
        deleteCompleted(db, completed);
        transaction.commit();
    };
    co_await connection_->run(std::move(work));
    snapshot_ = std::move(snapshot);
    _forget(completed);
}

// Drops completed ids from the cached outbox when it is loaded; ids that are not cached are
// ignored.
void LocalStore::_forget(const std::vector<std::string>& completed)
{
    if (changes_) {
        std::erase_if(*changes_, [&completed](const PendingChange& change) {
            return std::find(completed.begin(), completed.end(), change.id) != completed.end();
        });
    }
}

// An unknown id updates no row and no cached change, and raises no error.
QCoro::Task<> LocalStore::markRejected(std::string changeId, std::string code)
{
    auto work = [changeId, code](SQLite::Database& db) {
        SQLite::Statement update(db, "update outbox set rejection=? where id=?");
        update.bind(1, code);
        update.bind(2, changeId);
        update.exec();
    };
    co_await connection_->run(std::move(work));
    if (changes_) {
        for (auto& change : *changes_) {
            if (change.id == changeId)
                change.rejection = code;
        }
    }
}

// As with markRejected, an unknown id is a silent no-op in both the table and the cache.
QCoro::Task<> LocalStore::drop(std::string changeId)
{
    auto work = [changeId](SQLite::Database& db) {
        SQLite::Statement remove(db, "delete from outbox where id=?");
        remove.bind(1, changeId);
        remove.exec();
    };
    co_await connection_->run(std::move(work));
    if (changes_)
        std::erase_if(*changes_, [&changeId](const PendingChange& change) { return change.id == changeId; });
}

// Empties all three tables in one transaction. Both caches are then set to empty rather than
// unset, so later reads need no query.
QCoro::Task<> LocalStore::erase()
{
    auto work = [](SQLite::Database& db) {
        SQLite::Transaction transaction(db);
        db.exec("delete from local_items");
        db.exec("delete from outbox");
        db.exec("delete from snapshot");
        transaction.commit();
    };
    co_await connection_->run(std::move(work));
    snapshot_ = std::make_shared<const Snapshot>();
    changes_ = std::vector<PendingChange>{};
}

// The Fault is handed to SQLite as a raw context pointer, which is why the store keeps it shared.
// Calling this again re-arms the same Fault; -1 leaves the callback installed but it never fires.
QCoro::Task<> LocalStore::failStatementForTesting(int index)
{
    if (!fault_)
        fault_ = std::make_shared<Fault>();
    fault_->fired = false;
    fault_->left = index;
    auto work = [fault = fault_](SQLite::Database& db) {
        sqlite3_trace_v2(db.getHandle(), SQLITE_TRACE_STMT, &Fault::onStatement, fault.get());
    };
    co_await connection_->run(std::move(work));
}

bool LocalStore::faultFired() const { return fault_ && fault_->fired; }

// StoreConnection::close waits for queued work before it closes the file.
void LocalStore::close()
{
    if (connection_)
        connection_->close();
}

} // namespace pw
