#pragma once

#include <libpq-fe.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pws {

// A database error with the fields a remote-procedure error answer carries. The subclasses below are the SQLSTATE
// classes the server acts on; `raise` throws the one a state belongs to, so callers catch types, not texts.
class PgError : public std::runtime_error {
public:
    PgError(std::string sqlState, const std::string& message, std::string detail = {}, std::string hint = {});
    [[noreturn]] static void raise(std::string sqlState, const std::string& message, std::string detail,
                                   std::string hint);
    const std::string& sqlState() const { return sqlState_; }
    const std::string& detail() const { return detail_; }
    const std::string& hint() const { return hint_; }

private:
    std::string sqlState_, detail_, hint_;
};

// The connection is gone or never came up (class 08, or a failure without a state).
struct PgConnectionLost : PgError {
    using PgError::PgError;
};

// The database cannot take work now: shutting down (57P), too many connections (53300), or no pooled connection
// became free in time.
struct PgUnavailable : PgError {
    using PgError::PgError;
};

// The rows of one statement; every value as text (null as none).
class PgResult {
public:
    explicit PgResult(PGresult* result) : result_(result, &PQclear) {}
    int rows() const { return PQntuples(result_.get()); }
    int columns() const { return PQnfields(result_.get()); }
    bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string text(int row, int column) const { return PQgetvalue(result_.get(), row, column); }
    std::optional<std::string> value(int row, int column) const;
    long long integer(int row, int column) const { return std::stoll(text(row, column)); }
    bool boolean(int row, int column) const { return text(row, column) == "t"; }

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> result_;
};

using PgParams = std::vector<std::optional<std::string>>;

struct PgStatement {
    std::string sql;
    PgParams params;
};

// One libpq connection. Statements take their values as parameters only.
class PgConnection {
public:
    explicit PgConnection(const std::string& connectionString);
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Statements with parameters are prepared on first use and kept for the life of the connection.
    PgResult exec(const std::string& sql, const PgParams& params = {});
    // Sends the statements at once and waits for them together: one round trip. Answers their results in order, or
    // fails with the first error, after which the statements that followed did not run and a transaction they were
    // in is rolled back.
    std::vector<PgResult> pipeline(const std::vector<PgStatement>& statements);
    // Runs the statements of a text without parameters (migrations).
    void execScript(const std::string& sql);
    bool healthy() const { return PQstatus(connection_.get()) == CONNECTION_OK; }
    // For a connection that waits unused: whether the server left it (a restart sends a farewell and closes it;
    // libpq only notices on the next statement, which would then fail).
    bool closedByServer() const;
    void reset();
    PGconn* raw() const { return connection_.get(); }

private:
    PgResult check(PGresult* result);
    std::string newStatementName() { return "pw" + std::to_string(statementsNamed_++); }
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection_;
    std::map<std::string, std::string> prepared_; // statement text → name
    std::size_t statementsNamed_ = 0;
};

// Commits on `commit`, rolls back when left without it.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void commit();

private:
    PgConnection& connection_;
    bool done_ = false;
};

} // namespace pws
