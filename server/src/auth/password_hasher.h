#pragma once

#include <utility> // boost/asio/awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace pws {

// Password hashes on threads of their own, one per core: a hash never holds the thread of another request, and the
// request waiting for one awaits it without holding a thread either. At most `capacity` hashes are admitted at once
// (running or waiting); beyond that a request is refused with 429 over_request_rate_limit, so a flood of sign-ins
// cannot queue without end.
class PasswordHasher {
public:
    struct Functions {
        std::function<std::string(std::string_view password)> hash;
        std::function<bool(const std::string& hash, std::string_view password)> verify;
    };
    // The real Argon2id of passwords.h.
    static Functions argon2id();
    static std::size_t cores();

    explicit PasswordHasher(std::size_t threads = cores(), std::size_t capacity = 32 * cores(),
                            Functions functions = argon2id());
    ~PasswordHasher();
    PasswordHasher(const PasswordHasher&) = delete;
    PasswordHasher& operator=(const PasswordHasher&) = delete;

    boost::asio::awaitable<std::string> hash(std::string password);
    boost::asio::awaitable<bool> verify(std::string hash, std::string password);

private:
    template <typename Result>
    boost::asio::awaitable<Result> run(std::function<Result()> work);

    boost::asio::thread_pool pool_;
    std::size_t capacity_;
    std::atomic<std::size_t> admitted_{0};
    Functions functions_;
};

} // namespace pws
