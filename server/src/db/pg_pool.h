#pragma once

#include "db/pg_connection.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pws {

// A fixed number of connections shared by the worker threads. A connection that was lost is opened again on its
// next use, so the server survives a database restart.
class PgPool {
public:
    PgPool(std::string connectionString, std::size_t size);

    // Runs `work` with a connection of its own; waits up to `wait` for one to be free.
    template <typename Work>
    auto with(Work&& work, std::chrono::milliseconds wait = std::chrono::seconds(10)) -> decltype(work(std::declval<PgConnection&>()))
    {
        Lease lease(*this, wait);
        return work(lease.connection());
    }

private:
    class Lease {
    public:
        Lease(PgPool& pool, std::chrono::milliseconds wait);
        ~Lease();
        PgConnection& connection() { return *connection_; }

    private:
        PgPool& pool_;
        std::unique_ptr<PgConnection> connection_;
    };

    std::string connectionString_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::size_t free_;
};

} // namespace pws
