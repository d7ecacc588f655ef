/*
 * Checks the installed schema. Each .sql migration file must be recorded once, and rerunning the
 * server in migrate-only mode must record nothing new. Public procedures must be security definer
 * with a pinned search_path and callable by authenticated but not anon. The anon and authenticated
 * roles must not reach functions in pw_internal and auth, and only pw_signals may grant table
 * privileges. Public tables need row-level security, and no function body may contain EXECUTE. The
 * helpers turn listings and query rows into sorted string vectors, so each expectation compares a
 * whole list and prints it on mismatch.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace pwtest;

namespace {

// Keeps bare file names, not paths, of .sql files only; sorting is needed because
// directory_iterator yields entries in no specified order.
std::vector<std::string> migrationFiles()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PEMBERWICK_SQL_DIR))
        if (entry.path().extension() == ".sql")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the name column, ordered by the query, for direct comparison with migrationFiles().
std::vector<std::string> appliedMigrations(PgConnection& db)
{
    std::vector<std::string> names;
    for (const auto& row : db.rows("select name from pw_schema_migrations order by name"))
        names.push_back(*row[0]);
    return names;
}

// Takes the first column of each row, shown as the text "NULL" where SQL returned null, so results
// print readably in failure messages.
std::vector<std::string> column(const std::vector<Row>& rows)
{
    std::vector<std::string> values;
    for (const auto& row : rows)
        values.push_back(row[0].value_or("NULL"));
    return values;
}

} // namespace

TEST(Migrations, EveryFileIsAppliedOnceAndApplyingAgainChangesNothing)
{
    Backend backend;
    EXPECT_EQ(appliedMigrations(backend.db()), migrationFiles());
    // The newest applied_at is kept so that an unchanged value after the rerun shows no migration
    // was recorded again.
    const Value before = backend.db().value("select max(applied_at)::text from pw_schema_migrations");

    // The database string is wrapped in single quotes for the shell. Output is discarded, so only
    // the exit status, which must be 0, is checked.
    const std::string command = std::string(PEMBERWICK_SERVER_BINARY) + " --migrate-only --database '" + testDatabase()
        + "' --migrations " + PEMBERWICK_SQL_DIR + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    EXPECT_EQ(appliedMigrations(backend.db()), migrationFiles());
    EXPECT_EQ(backend.db().value("select max(applied_at)::text from pw_schema_migrations"), before);
}

TEST(Privileges, ProceduresRunAsDefinerWithAFixedSearchPathAndOnlyForSignedInUsers)
{
    Backend backend;
    // The exact set of procedures in public is pinned, so adding or renaming one requires updating
    // this list.
    const auto procedures = column(backend.db().rows(
        "select p.proname from pg_proc p where p.pronamespace = 'public'::regnamespace order by 1"));
    EXPECT_EQ(procedures,
        (std::vector<std::string> { "pw_access", "pw_delete_account", "pw_mutate", "pw_snapshot",
            "pw_update_device_metadata", "pw_vault" }));

    // Yields one row per procedure that breaks a rule, naming each broken rule. concat_ws skips
    // the nulls from the cases that hold, so a definer procedure open to anon reads "name:
    // executable by anon". The where clause repeats the conditions so conforming procedures
    // produce no row.
    const auto faults = column(backend.db().rows(R"(
        select p.proname || ': ' || concat_ws(', ',
                 case when not p.prosecdef then 'not security definer' end,
                 case when not exists (select from unnest(p.proconfig) c where c like 'search_path=%')
                      then 'no fixed search_path' end,
                 case when has_function_privilege('anon', p.oid, 'execute') then 'executable by anon' end,
                 case when not has_function_privilege('authenticated', p.oid, 'execute')
                      then 'not executable by authenticated' end)
        from pg_proc p
        where p.pronamespace = 'public'::regnamespace
          and (not p.prosecdef
               or not exists (select from unnest(p.proconfig) c where c like 'search_path=%')
               or has_function_privilege('anon', p.oid, 'execute')
               or not has_function_privilege('authenticated', p.oid, 'execute'))
        order by 1)"));
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST(Privileges, RequestRolesReachNeitherInternalFunctionsNorTables)
{
    Backend backend;
    // uid and jwt are the only functions in these schemas the request roles may still execute.
    const auto internal = column(backend.db().rows(R"(
        select n.nspname || '.' || p.proname
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname in ('pw_internal', 'auth')
          and p.proname not in ('uid', 'jwt')
          and (has_function_privilege('authenticated', p.oid, 'execute')
               or has_function_privilege('anon', p.oid, 'execute'))
        order by 1)"));
    EXPECT_TRUE(internal.empty()) << ::testing::PrintToString(internal);

    // Pairs each ordinary table with both roles. has_table_privilege with a list is true if any
    // one of the listed privileges is held, so any grant shows up.
    const auto tables = column(backend.db().rows(R"(
        select c.relname || ' ' || r.role
        from pg_class c cross join (values ('anon'), ('authenticated')) r(role)
        where c.relnamespace in ('public'::regnamespace, 'auth'::regnamespace) and c.relkind = 'r'
          and has_table_privilege(r.role, c.oid, 'select, insert, update, delete, truncate, references')
        order by 1)"));
    EXPECT_EQ(tables, (std::vector<std::string> { "pw_signals authenticated" }));

    // Every public table except the migration log must have row-level security enabled.
    const auto unprotected = column(backend.db().rows(R"(
        select relname from pg_class
        where relnamespace = 'public'::regnamespace and relkind = 'r' and not relrowsecurity
          and relname <> 'pw_schema_migrations'
        order by 1)"));
    EXPECT_TRUE(unprotected.empty()) << ::testing::PrintToString(unprotected);
}

TEST(Privileges, NoFunctionBuildsSqlAtRunTime)
{
    Backend backend;
    // In PostgreSQL regexes \m and \M mark word boundaries and ~* ignores case, so any body
    // containing the word execute is listed.
    const auto dynamic = column(backend.db().rows(R"(
        select n.nspname || '.' || p.proname
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname in ('public', 'pw_internal', 'auth') and p.prosrc ~* '\mexecute\M'
        order by 1)"));
    EXPECT_TRUE(dynamic.empty()) << ::testing::PrintToString(dynamic);
}

TEST(Privileges, AnonymousRequestsCannotCallProcedures)
{
    Backend backend;
    const Caller account = backend.newAccount();
    // The transaction scopes set local role, so the rollback returns the connection to its own
    // role for later use.
    backend.db().run("begin");
    backend.db().run("set local role anon");
    EXPECT_EQ(outcome([&] {
        backend.db().run("select public.pw_snapshot($1::uuid, null)", { account.device });
    }),
        "42501 permission denied for function pw_snapshot");
    backend.db().run("rollback");
}

TEST(Privileges, RealtimeReadersSeeOnlyTheirOwnSignals)
{
    Backend backend;
    const Caller alice = backend.newAccount();
    const Caller bob = backend.newAccount();
    backend.createList(alice);
    // Bob's list is created too, so there are rows of another user that Alice must not see.
    backend.createList(bob);

    // Runs as Alice and collects the distinct user ids she can read from pw_signals.
    const json seen = backend.call(
        alice, "select jsonb_build_object('users', array_agg(distinct user_id))::text from public.pw_signals", {});
    EXPECT_EQ(seen["users"], json::array({ alice.user }));
}
