/*
 * Hands out PostgreSQL connections one lease at a time. `free_` counts slots, not open
 * connections, so a lease can take a slot while `idle_` is empty and then open its connection
 * outside the lock. The destructor always gives the slot back and keeps the connection for reuse
 * only if it is still healthy.
 */
#include "db/pg_pool.h"

namespace pws {

PgPool::PgPool(std::string connectionString, std::size_t size)
    : connectionString_(std::move(connectionString)), free_(size)
{
}

PgPool::Lease::Lease(PgPool& pool, std::chrono::milliseconds wait) : pool_(pool)
{
    std::unique_lock lock(pool_.mutex_);
    if (!pool_.available_.wait_for(lock, wait, [this] { return pool_.free_ > 0; }))
        throw PgUnavailable("", "no database connection became free in time");
    --pool_.free_;
    if (!pool_.idle_.empty()) {
        connection_ = std::move(pool_.idle_.back());
        pool_.idle_.pop_back();
    }
    // Opening or resetting a connection can be slow, so it runs without the lock. The slot is
    // already counted as taken, so no other lease can overrun the pool meanwhile.
    lock.unlock();
    try {
        if (!connection_)
            connection_ = std::make_unique<PgConnection>(pool_.connectionString_);
        else if (connection_->closedByServer())
            connection_->reset();
        if (!connection_->healthy())
            throw PgConnectionLost("", "the database connection was lost");
    } catch (...) {
        connection_.reset();
        std::lock_guard relock(pool_.mutex_);
        ++pool_.free_;
        pool_.available_.notify_one();
        throw;
    }
}

PgPool::Lease::~Lease()
{
    std::lock_guard lock(pool_.mutex_);
    // An unhealthy connection is not kept, so the next lease of that slot opens a fresh one.
    if (connection_ && connection_->healthy())
        pool_.idle_.push_back(std::move(connection_));
    ++pool_.free_;
    pool_.available_.notify_one();
}

} // namespace pws
