/*
 * Keeps a map from user id to that user's subscriptions, all under one mutex. subscribe hands out
 * rising ids. unsubscribe and renew match entries by session pointer and topic. dispatch sends a
 * pw_signals row to every session subscribed for the row's user, and expire ends the entries whose
 * token expiry has passed. Sessions are held weakly, and unsubscribe and expire prune the entries
 * of sessions already destroyed. dispatch and expire copy what they need under the lock, then call
 * into the sessions after releasing it.
 */
#include "realtime/realtime_hub.h"

#include "realtime/realtime_session.h"

#include <algorithm>

namespace pws {

long long RealtimeHub::subscribe(const std::string& userId, Subscription subscription)
{
    std::lock_guard lock(mutex_);
    // Ids start at 1, and whatever id the caller passed in is replaced.
    subscription.id = ++nextId_;
    byUser_[userId].push_back(subscription);
    return subscription.id;
}

void RealtimeHub::unsubscribe(const RealtimeSession* session, const std::string& topic)
{
    std::lock_guard lock(mutex_);
    for (auto it = byUser_.begin(); it != byUser_.end();) {
        std::erase_if(it->second, [&](const Subscription& s) {
            const auto owner = s.session.lock();
            // Dead sessions are removed whatever the topic. An empty topic removes all of this
            // session's entries, as onClose does.
            return !owner || (owner.get() == session && (topic.empty() || s.topic == topic));
        });
        // A user left with no subscriptions is erased, so dispatch's find misses them and returns
        // early.
        it = it->second.empty() ? byUser_.erase(it) : std::next(it);
    }
}

void RealtimeHub::renew(const RealtimeSession* session, const std::string& topic, long long expiresAt)
{
    std::lock_guard lock(mutex_);
    for (auto& [user, subscriptions] : byUser_) {
        for (auto& s : subscriptions) {
            // Each user's list is searched, since only the session pointer is known.
            if (s.session.lock().get() == session && s.topic == topic)
                s.expiresAt = expiresAt;
        }
    }
}

void RealtimeHub::dispatch(const pw::Json& row)
{
    // A row without user_id looks up the key "".
    const std::string userId = row.value("user_id", std::string());
    std::vector<Subscription> targets;
    {
        std::lock_guard lock(mutex_);
        const auto found = byUser_.find(userId);
        if (found == byUser_.end())
            return;
        // The copy lets the pushes below run without mutex_ held.
        targets = found->second;
    }
    // The column list is parsed once and then reused by every dispatch.
    static const pw::Json columns = pw::parseJson(
        R"([{"name":"id","type":"int8"},{"name":"user_id","type":"uuid"},{"name":"revision","type":"int8"},)"
        R"({"name":"created_at","type":"timestamptz"}])");
    for (const auto& target : targets) {
        if (const auto session = target.session.lock()) {
            pw::Json data = {{"schema", "public"},
                             {"table", "pw_signals"},
                             {"commit_timestamp", row.value("created_at", pw::Json())},
                             {"type", "INSERT"},
                             {"columns", columns},
                             {"record", row},
                             {"errors", nullptr}};
            // Each subscription's own id goes in "ids", so a client with two joins can tell the
            // pushes apart.
            session->push(target.topic, "postgres_changes", {{"ids", {target.id}}, {"data", std::move(data)}},
                          target.joinRef);
        }
    }
}

void RealtimeHub::expire(long long now)
{
    std::vector<Subscription> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = byUser_.begin(); it != byUser_.end();) {
            auto& subscriptions = it->second;
            for (auto s = subscriptions.begin(); s != subscriptions.end();) {
                // The end is inclusive: with expiresAt 1000 and now 1000, the subscription ends.
                if (s->expiresAt <= now || s->session.expired()) {
                    ended.push_back(*s);
                    s = subscriptions.erase(s);
                } else {
                    ++s;
                }
            }
            it = subscriptions.empty() ? byUser_.erase(it) : std::next(it);
        }
    }
    for (const auto& s : ended) {
        // Sessions already gone get no close message; their entries are just dropped.
        if (const auto session = s.session.lock())
            session->closeChannel(s.topic, s.joinRef, "Token has expired");
    }
}

} // namespace pws
