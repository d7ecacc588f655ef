// The server's database errors by type: what the gateway answers depends on the type alone.
#include "support/pg_connection.h"

#include <gtest/gtest.h>


using namespace pwtest;

namespace {

std::string typeOf(const std::string& state)
{
    try {
        pws::PgError::raise(state, "m", "", "");
    } catch (const pws::PgConnectionLost&) {
        return "lost";
    } catch (const pws::PgUnavailable&) {
        return "unavailable";
    } catch (const pws::PgError& error) {
        return error.sqlState().empty() ? "?" : "plain";
    }
    return "none";
}

} // namespace

TEST(DatabaseErrors, EachSqlStateClassBecomesItsType)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "lost"},          {"08006", "lost"},        {"08000", "lost"},  {"57P01", "unavailable"},
        {"57P03", "unavailable"}, {"53300", "unavailable"}, {"P0001", "plain"}, {"42501", "plain"},
        {"40001", "plain"},    {"53100", "plain"},
    };
    for (const auto& [state, type] : cases)
        EXPECT_EQ(typeOf(state), type) << state;

    // From a real server: an error in a statement, and the session ended under the connection.
    PgConnection db(testDatabase());
    EXPECT_THROW(
        try { db.run("select 1 / 0"); } catch (const pws::PgConnectionLost&) { FAIL() << "not a lost connection"; },
        pws::PgError);
    EXPECT_THROW(db.run("select pg_terminate_backend(pg_backend_pid())"), pws::PgError);
    EXPECT_THROW(db.run("select 1"), pws::PgConnectionLost);
}
