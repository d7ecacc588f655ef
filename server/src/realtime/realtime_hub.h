#pragma once

#include "core/common/json.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pws {

class RealtimeSession;

// Who listens to which account's signals. Signals arrive from the database listener thread; sessions join and
// leave from worker threads.
class RealtimeHub {
public:
    struct Subscription {
        std::weak_ptr<RealtimeSession> session;
        std::string topic;
        long long id;
        std::string joinRef;
        long long expiresAt; // unix seconds of the access token's expiry
    };

    long long subscribe(const std::string& userId, Subscription subscription);
    void unsubscribe(const RealtimeSession* session, const std::string& topic);
    void renew(const RealtimeSession* session, const std::string& topic, long long expiresAt);
    // A new pw_signals row (its JSON): every subscription of its user gets a change push.
    void dispatch(const pw::Json& row);
    // Ends the subscriptions whose token has run out.
    void expire(long long now);

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<Subscription>> byUser_;
    long long nextId_ = 0;
};

} // namespace pws
