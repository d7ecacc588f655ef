#include "core/database/schema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <string>

namespace pw {

void migrateSchema(SQLite::Database& db)
{
    const int version = db.execAndGet("pragma user_version").getInt();
    if (version >= schemaVersion)
        return;
    SQLite::Transaction transaction(db);
    // Version 0 with no snapshot table is a new file and gets all three tables. Any other older
    // file, including version 0 that already has a snapshot table, is treated as version 1: it
    // gains local_rows (0, so items stay in the document) and local_items.
    if (version == 0 && !db.tableExists("snapshot")) {
        db.exec("create table snapshot (id integer primary key check(id=1), body text not null, local_rows integer "
                "not null default 0)");
        db.exec("create table local_items (id text primary key not null, body text not null)");
        db.exec("create table outbox ( sequence integer primary key autoincrement, id text not null unique, body "
                "text not null, rejection text )");
    } else {
        db.exec("alter table snapshot add column local_rows integer not null default 0");
        db.exec("create table local_items (id text primary key not null, body text not null)");
    }
    // Written inside the transaction, so a failed upgrade keeps the old number and runs again on
    // the next open.
    db.exec("pragma user_version=" + std::to_string(schemaVersion));
    transaction.commit();
}

} // namespace pw
