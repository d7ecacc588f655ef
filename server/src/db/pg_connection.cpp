#include "db/pg_connection.h"

#include <poll.h>

#include <utility>

namespace pws {

namespace {

std::string field(const PGresult* result, int code)
{
    const char* value = PQresultErrorField(result, code);
    return value ? value : "";
}

} // namespace

PgError::PgError(std::string sqlState, const std::string& message, std::string detail, std::string hint)
    : std::runtime_error(message), sqlState_(std::move(sqlState)), detail_(std::move(detail)), hint_(std::move(hint))
{
}

void PgError::raise(std::string sqlState, const std::string& message, std::string detail, std::string hint)
{
    const auto inClass = [&sqlState](const char* prefix) { return sqlState.rfind(prefix, 0) == 0; };
    if (sqlState.empty() || inClass("08"))
        throw PgConnectionLost(std::move(sqlState), message, std::move(detail), std::move(hint));
    if (sqlState == "53300" || inClass("57P"))
        throw PgUnavailable(std::move(sqlState), message, std::move(detail), std::move(hint));
    throw PgError(std::move(sqlState), message, std::move(detail), std::move(hint));
}

std::optional<std::string> PgResult::value(int row, int column) const
{
    if (isNull(row, column))
        return std::nullopt;
    return text(row, column);
}

PgConnection::PgConnection(const std::string& connectionString)
    : connection_(PQconnectdb(connectionString.c_str()), &PQfinish)
{
    if (!healthy())
        throw PgConnectionLost("08000",
                               std::string("cannot connect to the database: ") + PQerrorMessage(connection_.get()));
}

bool PgConnection::closedByServer() const
{
    if (!healthy())
        return true;
    // An idle session receives nothing unasked: anything to read is the server's goodbye or its end of stream.
    pollfd socket{PQsocket(connection_.get()), POLLIN, 0};
    return ::poll(&socket, 1, 0) != 0;
}

void PgConnection::reset()
{
    PQreset(connection_.get());
    prepared_.clear(); // a new session knows none of them
}

PgResult PgConnection::check(PGresult* result)
{
    const auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return PgResult(result);
    if (!result || status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR || status == PGRES_BAD_RESPONSE) {
        std::string state = result ? field(result, PG_DIAG_SQLSTATE) : "";
        std::string message = result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : PQerrorMessage(connection_.get());
        std::string detail = result ? field(result, PG_DIAG_MESSAGE_DETAIL) : "";
        std::string hint = result ? field(result, PG_DIAG_MESSAGE_HINT) : "";
        PQclear(result);
        PgError::raise(std::move(state), message, std::move(detail), std::move(hint));
    }
    return PgResult(result);
}

PgResult PgConnection::exec(const std::string& sql, const PgParams& params)
{
    if (params.empty())
        return check(PQexec(connection_.get(), sql.c_str()));
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        const std::string name = "pw" + std::to_string(prepared_.size());
        check(PQprepare(connection_.get(), name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr));
        found = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& param : params)
        values.push_back(param ? param->c_str() : nullptr);
    return check(PQexecPrepared(connection_.get(), found->second.c_str(), static_cast<int>(values.size()),
                                values.data(), nullptr, nullptr, 0));
}

void PgConnection::execScript(const std::string& sql) { check(PQexec(connection_.get(), sql.c_str())); }

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) { connection_.exec("begin"); }

PgTransaction::~PgTransaction()
{
    if (!done_) {
        try {
            connection_.exec("rollback");
        } catch (const PgError&) {
        }
    }
}

void PgTransaction::commit()
{
    connection_.exec("commit");
    done_ = true;
}

} // namespace pws
