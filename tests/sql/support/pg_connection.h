#pragma once

#include "db/pg_connection.h"

#include <optional>
#include <string>
#include <vector>

namespace pwtest {

using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// The server's own connection, answering rows of texts for tables of expected results. Errors are the server's
// `pws::PgError` types.
class PgConnection {
public:
    explicit PgConnection(const std::string& conninfo);

    std::vector<Row> rows(const std::string& sql, const std::vector<Value>& params = {});
    // The first column of the first row (nullopt for NULL or no row).
    Value value(const std::string& sql, const std::vector<Value>& params = {});
    void run(const std::string& sql, const std::vector<Value>& params = {}) { connection_.exec(sql, params); }

private:
    pws::PgConnection connection_;
};

// The connection string of the test cluster, written by the postgres_start fixture.
std::string testDatabase();

} // namespace pwtest
