// The network layer alone, with handlers that fail where no handler guard reaches: a failing connection ends by
// itself and the server goes on serving and stops cleanly.
#include "net/network_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace {

// One request over a fresh connection; everything the server sends until it closes or 5 s pass.
std::string exchange(unsigned short port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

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
    EXPECT_EQ(exchange(server.port(), upgrade), "");
    // An answer Beast cannot write becomes a 500.
    EXPECT_EQ(exchange(server.port(), get("/bad-header")).substr(0, 12), "HTTP/1.1 500");
    // The server goes on serving, and stopping touches no connection that is gone.
    EXPECT_NE(exchange(server.port(), get("/fine")).find(R"({"path":"/fine"})"), std::string::npos);
    server.stop();
    running.join();
}
