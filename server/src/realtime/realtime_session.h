#pragma once

#include "core/common/json.h"
#include "net/network_server.h"

#include <memory>
#include <string>

namespace pws {

class PgPool;
class RealtimeHub;
class Sessions;

// One realtime WebSocket: joins, heartbeats, token renewal and leaves in protocol version 1.0.0 (JSON objects) or
// 2.0.0 (JSON arrays); pushes the account's pw_signals inserts.
class RealtimeSession : public WebSocketSession, public std::enable_shared_from_this<RealtimeSession> {
public:
    RealtimeSession(std::shared_ptr<WebSocketPeer> peer, RealtimeHub& hub, const Sessions& sessions, PgPool& pool,
                    bool arrays);

    void onText(const std::string& text) override;
    void onClose() override;

    void push(const std::string& topic, const std::string& event, const pw::Json& payload,
              const std::string& joinRef = {});
    void closeChannel(const std::string& topic, const std::string& joinRef, const std::string& reason);

private:
    void reply(const std::string& topic, const pw::Json& ref, const pw::Json& joinRef, const pw::Json& response,
               bool ok);
    void join(const std::string& topic, const pw::Json& ref, const pw::Json& joinRef, const pw::Json& payload);
    struct TokenCheck {
        std::string userId; // empty: refused
        long long expiresAt = 0;
        bool unavailable = false; // the database could not be asked
    };
    // The user and expiry of a valid token whose session still exists.
    TokenCheck check(const std::string& token);
    void send(const std::string& topic, const std::string& event, const pw::Json& payload, const pw::Json& ref,
              const pw::Json& joinRef);

    std::shared_ptr<WebSocketPeer> peer_;
    RealtimeHub& hub_;
    const Sessions& sessions_;
    PgPool& pool_;
    bool arrays_;
    std::string userId_;
};

} // namespace pws
