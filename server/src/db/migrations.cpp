/*
 * Brings the schema up to date by running each numbered SQL file not yet recorded in
 * public.pw_schema_migrations, one transaction per file, while holding a session-level advisory
 * lock.
 */
#include "db/migrations.h"

#include "db/pg_connection.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace pws {

std::vector<std::string> applyMigrations(PgConnection& connection, const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    // Only names like "001_init.sql" match; the zero-padded three-digit prefix makes the sort
    // below run them in number order.
    static const std::regex numbered(R"(\d{3}_.*\.sql)");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && std::regex_match(entry.path().filename().string(), numbered))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    connection.exec("set client_min_messages = warning");
    connection.exec("select pg_advisory_lock(7320417)");
    std::vector<std::string> applied;
    try {
        connection.exec("create table if not exists public.pw_schema_migrations (name text primary key, applied_at "
                        "timestamptz not null default now())");
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            // Checked under the lock, so a server that waited sees the files another one just
            // recorded and skips them.
            if (connection.exec("select 1 from public.pw_schema_migrations where name = $1", {name}).rows() > 0)
                continue;
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            // The file and its record commit together; a failure rolls back both, while the files
            // applied before it stay committed.
            PgTransaction transaction(connection);
            connection.execScript(text.str());
            connection.exec("insert into public.pw_schema_migrations (name) values ($1)", {name});
            transaction.commit();
            applied.push_back(name);
        }
    } catch (...) {
        // The advisory lock belongs to the session and would otherwise stay held for as long as
        // the connection lives.
        connection.exec("select pg_advisory_unlock(7320417)");
        throw;
    }
    connection.exec("select pg_advisory_unlock(7320417)");
    return applied;
}

} // namespace pws
