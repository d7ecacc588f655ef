#pragma once

#include "net/http_types.h"

#include <utility> // boost/asio/awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace pws {

// The WebSocket peer of a realtime session. Safe to call from any thread.
class WebSocketPeer {
public:
    virtual ~WebSocketPeer() = default;
    virtual void send(std::string text) = 0;
    virtual void close() = 0;
};

// One realtime connection's logic; its calls never overlap.
class WebSocketSession {
public:
    virtual ~WebSocketSession() = default;
    virtual void onText(const std::string& text) = 0;
    virtual void onClose() = 0;
};

struct NetworkHandlers {
    // Runs on a worker thread; may block on the database. Slow work elsewhere (a password hash) it awaits, which
    // leaves the thread to other requests meanwhile.
    std::function<boost::asio::awaitable<HttpResponse>(HttpRequest)> http;
    // Whether a WebSocket upgrade of this request is allowed, and the session for it.
    std::function<bool(const HttpRequest&)> acceptsWebSocket;
    std::function<std::shared_ptr<WebSocketSession>(std::shared_ptr<WebSocketPeer>, const HttpRequest&)> openWebSocket;
};

struct NetworkLimits {
    std::size_t maxBodyBytes = 1 << 20;
    std::size_t maxFrameBytes = 256 * 1024;
    int idleSeconds = 60;       // an HTTP connection without a complete request for this long is closed
    int webSocketIdleSeconds = 90; // heartbeats come every 25 s
    std::set<std::string> trustedProxies; // peers whose X-Forwarded-For names the client
};

// HTTP/1.1 and WebSocket on one port. Network I/O runs on one thread; handlers run on `workers` threads, so a
// slow client or a slow query never holds up the others.
class NetworkServer {
public:
    NetworkServer(const std::string& address, unsigned short port, std::size_t workers, NetworkHandlers handlers,
                  NetworkLimits limits);
    ~NetworkServer();
    unsigned short port() const;
    // Runs until `stop`; returns when every connection has been closed.
    void run();
    // Thread-safe and signal-safe enough for a signal handler thread.
    void stop();
    // Runs `task` on a worker thread every `seconds`.
    void every(int seconds, std::function<void()> task);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pws
