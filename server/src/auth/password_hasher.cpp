/*
 * Runs password hashing and verification on a dedicated thread pool behind an admission counter.
 * hash and verify wrap the configured function in a job; run counts the job against the capacity,
 * spawns it on the pool and awaits its result. The counter slot is given back when run's frame
 * ends, whether the work returned or threw.
 */
#include "auth/password_hasher.h"

#include "auth/auth_failure.h"
#include "auth/passwords.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <thread>

namespace pws {

namespace asio = boost::asio;

PasswordHasher::Functions PasswordHasher::argon2id() { return {hashPassword, verifyPassword}; }

// hardware_concurrency may report 0, so at least one is used.
std::size_t PasswordHasher::cores() { return std::max(1u, std::thread::hardware_concurrency()); }

PasswordHasher::PasswordHasher(std::size_t threads, std::size_t capacity, Functions functions)
    : pool_(threads), capacity_(capacity), functions_(std::move(functions))
{
}

// Waits for running jobs before the pool is destroyed, since each job calls functions_ through
// this object.
PasswordHasher::~PasswordHasher() { pool_.join(); }

template <typename Result>
asio::awaitable<Result> PasswordHasher::run(std::function<Result()> work)
{
    // fetch_add returns the count before this request. With a capacity of 4, the fifth concurrent
    // caller sees 4, is refused, and its decrement undoes its own increment.
    if (admitted_.fetch_add(1) >= capacity_) {
        --admitted_;
        throw AuthFailure(429, "over_request_rate_limit", "Too many sign-ins at once, try again in a moment");
    }
    // Gives the slot back on every exit from run, including an exception thrown by the work.
    struct Admission {
        std::atomic<std::size_t>& admitted;
        ~Admission() { --admitted; }
    } const admission{admitted_};
    auto job = [work = std::move(work)]() -> asio::awaitable<Result> { co_return work(); };
    // Resumes on the executor of the request that awaits it, not on the hashing threads.
    auto done = asio::co_spawn(pool_, std::move(job), asio::use_awaitable);
    co_return co_await std::move(done);
}

asio::awaitable<std::string> PasswordHasher::hash(std::string password)
{
    // The password is moved into the job, so it stays alive while the calling coroutine is
    // suspended.
    std::function<std::string()> work = [this, password = std::move(password)] { return functions_.hash(password); };
    auto done = run(std::move(work));
    co_return co_await std::move(done);
}

asio::awaitable<bool> PasswordHasher::verify(std::string hash, std::string password)
{
    std::function<bool()> work = [this, hash = std::move(hash), password = std::move(password)] {
        return functions_.verify(hash, password);
    };
    auto done = run(std::move(work));
    co_return co_await std::move(done);
}

} // namespace pws
