#pragma once

namespace SQLite {
class Database;
}

namespace pw {

constexpr int schemaVersion = 2;

// Creates the tables of a new database, or upgrades one of version 1, in one transaction.
void migrateSchema(SQLite::Database& db);

} // namespace pw
