/*
 * Wraps the server's own connection for tests and turns each result into rows of optional texts,
 * so expected values compare directly; testDatabase reads the test cluster's connection string
 * from the file an environment variable names.
 */
#include "support/pg_connection.h"

#include <cstdlib>
#include <fstream>

namespace pwtest {

PgConnection::PgConnection(const std::string& conninfo) : connection_(conninfo)
{
    // Hides notices below warning level, so test output shows only what matters.
    run("set client_min_messages = warning");
}

std::vector<Row> PgConnection::rows(const std::string& sql, const std::vector<Value>& params)
{
    const pws::PgResult result = connection_.exec(sql, params);
    std::vector<Row> answer;
    for (int r = 0; r < result.rows(); ++r) {
        Row row;
        for (int c = 0; c < result.columns(); ++c)
            row.push_back(result.value(r, c));
        answer.push_back(std::move(row));
    }
    return answer;
}

Value PgConnection::value(const std::string& sql, const std::vector<Value>& params)
{
    const auto answer = rows(sql, params);
    // No row, or a row with no columns, answers nullopt just as a NULL value does.
    if (answer.empty() || answer.front().empty())
        return {};
    return answer.front().front();
}

std::string testDatabase()
{
    const char* file = std::getenv("PEMBERWICK_TEST_POSTGRES");
    if (!file)
        throw std::runtime_error("PEMBERWICK_TEST_POSTGRES is not set (the tests run under ctest)");
    std::ifstream in(file);
    std::string conninfo;
    // Only the first line counts; an unreadable file and an empty first line both throw.
    if (!std::getline(in, conninfo) || conninfo.empty())
        throw std::runtime_error(std::string("no connection string in ") + file);
    return conninfo;
}

} // namespace pwtest
