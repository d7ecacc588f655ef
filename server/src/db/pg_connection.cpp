/*
 * Wraps one libpq connection: exec and pipeline send statements, prepare each parameterized SQL
 * text once per session and remember its generated name in prepared_, and check turns a failed
 * result into the exception PgError::raise picks by SQLSTATE. reset reconnects and forgets the
 * prepared names, since a new session has none. PgTransaction issues begin on construction and
 * commit or rollback through the same connection.
 */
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

using ResultPointer = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::vector<const char*> valuesOf(const PgParams& params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& param : params)
        values.push_back(param ? param->c_str() : nullptr);
    return values;
}

} // namespace

PgError::PgError(std::string sqlState, const std::string& message, std::string detail, std::string hint)
    : std::runtime_error(message), sqlState_(std::move(sqlState)), detail_(std::move(detail)), hint_(std::move(hint))
{
}

void PgError::raise(std::string sqlState, const std::string& message, std::string detail, std::string hint)
{
    // For example, "" and "08006" throw PgConnectionLost, "53300" and "57P01" throw PgUnavailable,
    // and "23505" throws a plain PgError.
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
    // PQconnectdb hands back a connection object even when it fails; if this throws, connection_
    // is already built and PQfinish frees it.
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
    // A zero timeout makes this a check without waiting; a poll error also answers non-zero and
    // counts as closed.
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
    // A null result carries no SQLSTATE, so raise reports it as a lost connection with libpq's
    // connection message. The fields are copied before PQclear frees the result, and statuses
    // outside both lists are returned as results.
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
        const std::string name = newStatementName();
        // No parameter types are given, so the server infers them; if the preparation fails, check
        // throws before the map learns the name, and the next call prepares again under a new
        // name.
        check(PQprepare(connection_.get(), name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr));
        found = prepared_.emplace(sql, name).first;
    }
    const std::vector<const char*> values = valuesOf(params);
    return check(PQexecPrepared(connection_.get(), found->second.c_str(), static_cast<int>(values.size()),
                                values.data(), nullptr, nullptr, 0));
}

std::vector<PgResult> PgConnection::pipeline(const std::vector<PgStatement>& statements)
{
    PGconn* conn = connection_.get();
    if (PQenterPipelineMode(conn) != 1)
        PgError::raise("", PQerrorMessage(conn), {}, {});
    // What was sent, in order: each statement, after its preparation when it has parameters and none yet.
    struct Sent {
        const PgStatement* statement;
        std::string preparing; // the name a preparation gives it; empty for the statement itself
    };
    std::vector<Sent> sent;
    bool sendFailed = false;
    for (const auto& statement : statements) {
        const std::vector<const char*> values = valuesOf(statement.params);
        const int count = static_cast<int>(values.size());
        int ok = 1;
        if (statement.params.empty()) {
            ok = PQsendQueryParams(conn, statement.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        } else {
            auto found = prepared_.find(statement.sql);
            const bool known = found != prepared_.end();
            const std::string name = known ? found->second : newStatementName();
            if (!known) {
                ok = PQsendPrepare(conn, name.c_str(), statement.sql.c_str(), count, nullptr);
                // The name reaches prepared_ only when this preparation's result is read, so the
                // same new text appearing twice in one batch is prepared under two names.
                sent.push_back({&statement, name});
            }
            ok = ok && PQsendQueryPrepared(conn, name.c_str(), count, values.data(), nullptr, nullptr, 0);
        }
        if (!ok) {
            sendFailed = true;
            break;
        }
        sent.push_back({&statement, {}});
    }
    sendFailed = sendFailed || PQpipelineSync(conn) != 1;

    std::vector<PgResult> results;
    std::optional<PgError> failure;
    const auto fail = [&](const PGresult* result) {
        if (!failure)
            failure.emplace(result ? field(result, PG_DIAG_SQLSTATE) : "",
                            result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : PQerrorMessage(conn),
                            result ? field(result, PG_DIAG_MESSAGE_DETAIL) : "",
                            result ? field(result, PG_DIAG_MESSAGE_HINT) : "");
    };
    bool synced = false;
    if (!sendFailed) {
        for (const auto& entry : sent) {
            ResultPointer result(PQgetResult(conn), &PQclear);
            if (!result) {
                fail(nullptr);
                break;
            }
            const auto status = PQresultStatus(result.get());
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                if (!entry.preparing.empty())
                    prepared_.emplace(entry.statement->sql, entry.preparing);
                else
                    results.emplace_back(result.release());
            } else if (status != PGRES_PIPELINE_ABORTED) {
                fail(result.get());
            }
            ResultPointer end(PQgetResult(conn), &PQclear); // each statement's results end with none
        }
        ResultPointer sync(PQgetResult(conn), &PQclear);
        // The sync marker must come last; anything else means the reads fell out of step.
        synced = sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
    }
    // When sending failed, nothing is read and synced stays false, so the caller gets
    // PgConnectionLost with no state after the reset.
    if (!synced || PQexitPipelineMode(conn) != 1) {
        // A pipeline left half-read cannot take statements again: the connection starts over, or the pool drops it.
        fail(nullptr);
        reset();
    } else if (failure && PQtransactionStatus(conn) != PQTRANS_IDLE) {
        try {
            exec("rollback");
        } catch (const PgError&) {
        }
    }
    if (failure)
        PgError::raise(failure->sqlState(), failure->what(), failure->detail(), failure->hint());
    return results;
}

// PQexec without parameters runs several semicolon-separated statements in one call and stops at
// the first that fails.
void PgConnection::execScript(const std::string& sql) { check(PQexec(connection_.get(), sql.c_str())); }

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) { connection_.exec("begin"); }

PgTransaction::~PgTransaction()
{
    // Rollback errors are swallowed so that a destructor running during unwinding does not throw.
    if (!done_) {
        try {
            connection_.exec("rollback");
        } catch (const PgError&) {
        }
    }
}

void PgTransaction::commit()
{
    // done_ is set only after commit succeeds, so a failed commit still leads to a rollback
    // attempt when the object is destroyed.
    connection_.exec("commit");
    done_ = true;
}

} // namespace pws
