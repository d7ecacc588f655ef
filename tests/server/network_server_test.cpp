// The network layer alone, with handlers that fail where no handler guard reaches: a failing connection ends by
// itself and the server goes on serving and stops cleanly.
#include "net/network_server.h"
#include "support/raw_exchange.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using pws::test::rawExchange;

namespace {

std::string get(const std::string& path, const std::string& connection = "Connection: close\r\n")
{
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + connection + "\r\n";
}

} // namespace

TEST(NetworkServer, AConnectionWhoseHandlingThrowsEndsAloneAndTheServerServesAndStops)
{
    pws::NetworkHandlers handlers;
    handlers.http = [](pws::HttpRequest request) -> boost::asio::awaitable<pws::HttpResponse> {
        pws::HttpResponse answer = pws::HttpResponse::json(200, R"({"path":")" + request.path + "\"}");
        if (request.path == "/bad-header")
            answer.headers.emplace_back("X-Long", std::string(70000, 'a')); // beyond what Beast's fields hold
        co_return answer;
    };
    handlers.acceptsWebSocket = [](const pws::HttpRequest&) -> bool { throw std::runtime_error("refused loudly"); };
    handlers.openWebSocket = [](std::shared_ptr<pws::WebSocketPeer>, const pws::HttpRequest&) {
        return std::shared_ptr<pws::WebSocketSession>();
    };
    pws::NetworkServer server("127.0.0.1", 0, 2, handlers, {});
    std::thread running([&server] { server.run(); });

    // An upgrade whose acceptance check throws: that connection closes without an answer.
    const std::string upgrade = get("/realtime/v1/websocket", "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n");
    EXPECT_EQ(rawExchange(server.port(), upgrade), "");
    // An answer Beast cannot write becomes a 500.
    EXPECT_EQ(rawExchange(server.port(), get("/bad-header")).substr(0, 12), "HTTP/1.1 500");
    // The server goes on serving, and stopping touches no connection that is gone.
    EXPECT_NE(rawExchange(server.port(), get("/fine")).find(R"({"path":"/fine"})"), std::string::npos);
    server.stop();
    running.join();
}
