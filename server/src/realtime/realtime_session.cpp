/*
 * Runs one realtime WebSocket. onText parses each frame in the form chosen at construction and
 * routes heartbeat, phx_join, phx_leave and access_token. Every outgoing frame goes through send,
 * which lays it out as an array or an object. join checks the request with readJoin, then the
 * token through Sessions and a database lookup of its session, then that the filter names the
 * caller. After that it registers with the hub, which later calls push and closeChannel for new
 * rows and expired tokens. userId_ is set by a join, and a renewed token must belong to that user.
 */
#include "realtime/realtime_session.h"

#include "auth/sessions.h"
#include "db/pg_pool.h"
#include "realtime/join_request.h"
#include "realtime/realtime_hub.h"

namespace pws {

namespace {

std::string textOf(const pw::Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

} // namespace

RealtimeSession::RealtimeSession(std::shared_ptr<WebSocketPeer> peer, RealtimeHub& hub, const Sessions& sessions,
                                 PgPool& pool, bool arrays)
    : peer_(std::move(peer)), hub_(hub), sessions_(sessions), pool_(pool), arrays_(arrays)
{
}

void RealtimeSession::send(const std::string& topic, const std::string& event, const pw::Json& payload,
                           const pw::Json& ref, const pw::Json& joinRef)
{
    // Array frames are [join_ref, ref, topic, event, payload]; the object form carries no
    // join_ref.
    const pw::Json message = arrays_ ? pw::Json::array({joinRef, ref, topic, event, payload})
                                     : pw::Json{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
    peer_->send(pw::compactJson(message));
}

void RealtimeSession::push(const std::string& topic, const std::string& event, const pw::Json& payload,
                           const std::string& joinRef)
{
    // An empty joinRef is sent as null.
    send(topic, event, payload, nullptr, joinRef.empty() ? pw::Json() : pw::Json(joinRef));
}

void RealtimeSession::reply(const std::string& topic, const pw::Json& ref, const pw::Json& joinRef,
                            const pw::Json& response, bool ok)
{
    send(topic, "phx_reply", {{"status", ok ? "ok" : "error"}, {"response", response}}, ref, joinRef);
}

void RealtimeSession::closeChannel(const std::string& topic, const std::string& joinRef, const std::string& reason)
{
    // substr(9) drops the 9 characters of "realtime:": "realtime:room" becomes the channel "room".
    const std::string channel = topic.rfind("realtime:", 0) == 0 ? topic.substr(9) : topic;
    push(topic, "system", {{"extension", "system"}, {"status", "error"}, {"message", reason}, {"channel", channel}},
         joinRef);
    push(topic, "phx_close", pw::Json::object(), joinRef);
}

RealtimeSession::TokenCheck RealtimeSession::check(const std::string& token)
{
    const auto claims = sessions_.claims(token);
    // A default TokenCheck has an empty userId, which callers take as a refusal.
    if (!claims)
        return {};
    TokenCheck result;
    const std::string user = (*claims)["sub"].get<std::string>();
    try {
        // The token is refused if its session no longer exists in the database.
        if (!pool_.with([&](PgConnection& db) {
                return Sessions::sessionExists(db, (*claims)["session_id"].get<std::string>(), user);
            }))
            return {};
    } catch (const PgError&) {
        result.unavailable = true; // no database: the join is refused now and tried again by the client
        return result;
    }
    result.userId = user;
    result.expiresAt = (*claims)["exp"].get<long long>();
    return result;
}

void RealtimeSession::join(const std::string& topic, const pw::Json& ref, const pw::Json& joinRef,
                           const pw::Json& payload)
{
    const auto refuse = [&](const std::string& reason) { reply(topic, ref, joinRef, {{"reason", reason}}, false); };
    auto read = readJoin(topic, payload);
    // The refusal goes back as a phx_reply with status "error" and the reason.
    if (const auto* reason = std::get_if<std::string>(&read))
        return refuse(*reason);
    auto& request = std::get<JoinRequest>(read);
    const TokenCheck caller = check(request.accessToken);
    if (caller.unavailable)
        return refuse("The service is unavailable.");
    if (caller.userId.empty())
        return refuse("Invalid JWT Token");
    // For caller "abc" the filter must be exactly "user_id=eq.abc"; any other filter, even on
    // another column, is refused.
    if (request.filter != "user_id=eq." + caller.userId)
        return refuse("a subscription may only filter on the caller's own user_id");

    userId_ = caller.userId;
    // Dropping an earlier join of the same topic first means a rejoin replaces it instead of
    // adding a second one.
    hub_.unsubscribe(this, topic);
    // weak_from_this needs the session to be owned by a shared_ptr. The 0 id is replaced by the
    // hub.
    const long long id = hub_.subscribe(userId_, {weak_from_this(), topic, 0, textOf(joinRef), caller.expiresAt});
    request.subscription["id"] = id;
    reply(topic, ref, joinRef, {{"postgres_changes", pw::Json::array({request.subscription})}}, true);
    // readJoin has already checked the "realtime:" prefix, so substr(9) always drops exactly that
    // prefix.
    push(topic, "system",
         {{"extension", "postgres_changes"}, {"status", "ok"}, {"message", "Subscribed to PostgreSQL"},
          {"channel", topic.substr(9)}},
         textOf(joinRef));
}

void RealtimeSession::onText(const std::string& text)
{
    pw::Json message;
    try {
        message = pw::parseJson(text);
    } catch (const std::exception&) {
        return; // not a frame of the protocol: ignored
    }
    std::string topic, event;
    pw::Json payload, ref, joinRef;
    // A frame whose shape does not match this session's mode, such as an object in array mode, is
    // dropped without a reply.
    if (arrays_ && message.is_array() && message.size() == 5) {
        joinRef = message[0];
        ref = message[1];
        topic = textOf(message[2]);
        event = textOf(message[3]);
        payload = message[4];
    } else if (!arrays_ && message.is_object()) {
        topic = textOf(message.value("topic", pw::Json()));
        event = textOf(message.value("event", pw::Json()));
        // A missing payload counts as an empty object, so join and access_token look members up in
        // an object.
        payload = message.value("payload", pw::Json::object());
        ref = message.value("ref", pw::Json());
        joinRef = message.value("join_ref", pw::Json());
    } else {
        return;
    }

    if (topic == "phoenix" && event == "heartbeat")
        return reply(topic, ref, joinRef, pw::Json::object(), true);
    if (event == "phx_join")
        return join(topic, ref, joinRef, payload);
    if (event == "phx_leave") {
        hub_.unsubscribe(this, topic);
        return reply(topic, ref, joinRef, pw::Json::object(), true);
    }
    if (event == "access_token") {
        const auto token = payload.find("access_token"); // end() for anything but an object
        // A missing or non-text token is passed to check as "".
        const TokenCheck caller = check(token != payload.end() && token->is_string() ? token->get<std::string>() : "");
        if (caller.unavailable)
            return; // the channel stays until its current token runs out
        // A token for another user ends the channel just as an invalid token does.
        if (caller.userId.empty() || caller.userId != userId_) {
            hub_.unsubscribe(this, topic);
            return closeChannel(topic, textOf(joinRef), "Invalid JWT Token");
        }
        // The new expiry is what expire later compares against.
        hub_.renew(this, topic, caller.expiresAt);
        return;
    }
    // Other events are answered with an error reply.
    reply(topic, ref, joinRef, {{"reason", "unknown event"}}, false);
}

// The empty topic removes every subscription of this session.
void RealtimeSession::onClose() { hub_.unsubscribe(this, {}); }

} // namespace pws
