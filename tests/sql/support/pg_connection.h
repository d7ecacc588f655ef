#pragma once

#include <libpq-fe.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pwtest {

// An error answer of the database: its SQLSTATE and primary message.
struct SqlError : std::runtime_error {
    SqlError(std::string state, std::string text);
    std::string sqlstate;
    std::string message;
};

using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// One libpq connection; statements take text parameters and answer rows of texts.
class PgConnection {
public:
    explicit PgConnection(const std::string& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    std::vector<Row> rows(const std::string& sql, const std::vector<Value>& params = {});
    // The first column of the first row (nullopt for NULL or no row).
    Value value(const std::string& sql, const std::vector<Value>& params = {});
    void run(const std::string& sql, const std::vector<Value>& params = {}) { rows(sql, params); }

private:
    PGconn* connection_;
};

// The connection string of the test cluster, written by the postgres_start fixture.
std::string testDatabase();

} // namespace pwtest
