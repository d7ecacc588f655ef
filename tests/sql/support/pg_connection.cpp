#include "support/pg_connection.h"

#include <cstdlib>
#include <fstream>
#include <memory>

namespace pwtest {

SqlError::SqlError(std::string state, std::string text)
    : std::runtime_error(state + " " + text)
    , sqlstate(std::move(state))
    , message(std::move(text))
{
}

PgConnection::PgConnection(const std::string& conninfo)
    : connection_(PQconnectdb(conninfo.c_str()))
{
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string text = PQerrorMessage(connection_);
        PQfinish(connection_);
        throw std::runtime_error("cannot connect to the test database: " + text);
    }
    run("set client_min_messages = warning");
}

PgConnection::~PgConnection() { PQfinish(connection_); }

std::vector<Row> PgConnection::rows(const std::string& sql, const std::vector<Value>& params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
            nullptr, 0),
        &PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        const char* text = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
        throw SqlError(state ? state : "", text ? text : PQerrorMessage(connection_));
    }
    std::vector<Row> answer;
    const int rowCount = PQntuples(result.get());
    const int columnCount = PQnfields(result.get());
    for (int r = 0; r < rowCount; ++r) {
        Row row;
        for (int c = 0; c < columnCount; ++c)
            row.push_back(PQgetisnull(result.get(), r, c) ? Value() : Value(PQgetvalue(result.get(), r, c)));
        answer.push_back(std::move(row));
    }
    return answer;
}

Value PgConnection::value(const std::string& sql, const std::vector<Value>& params)
{
    const auto answer = rows(sql, params);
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
    if (!std::getline(in, conninfo) || conninfo.empty())
        throw std::runtime_error(std::string("no connection string in ") + file);
    return conninfo;
}

} // namespace pwtest
