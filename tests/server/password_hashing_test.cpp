// A server of the test's own, in this process, over the fixture's database: one worker thread, and password hashes
// that wait until the test lets them finish, so what a hash in flight holds up shows in the order of answers.
#include "auth/auth_service.h"
#include "auth/passwords.h"
#include "config.h"
#include "db/pg_pool.h"
#include "gateway/gateway.h"
#include "net/network_server.h"
#include "rest/rpc_service.h"
#include "support/backend_client.h"
#include "support/raw_exchange.h"

#include <gtest/gtest.h>

#include <future>
#include <semaphore>
#include <thread>

using pws::test::Answer;
using pws::test::BackendClient;

namespace {

// One request over a fresh connection; status 0 when no answer came within 5 s.
Answer ask(unsigned short port, const std::string& method, const std::string& path, const std::string& body,
           const std::string& token = {})
{
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\napikey: "
        + BackendClient::publishableKey() + "\r\nX-Supabase-Api-Version: 2024-01-01\r\nContent-Type: application/json\r\n"
        + (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") + "Content-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string received = pws::test::rawExchange(port, request);
    Answer answer;
    const auto bodyStart = received.find("\r\n\r\n");
    if (received.size() < 12 || bodyStart == std::string::npos)
        return answer;
    answer.status = std::stoi(received.substr(9, 3));
    answer.body = received.substr(bodyStart + 4);
    return answer;
}

class PasswordHashing : public ::testing::Test {
protected:
    static constexpr std::size_t hashCapacity = 1;

    ~PasswordHashing() override
    {
        open();
        server.stop();
        running.join();
    }

    // Lets every hash that waits, or comes later, finish.
    void open()
    {
        if (!opened) {
            gate.set_value();
            opened = true;
        }
    }

    std::string signInBody() const
    {
        return pw::compactJson({{"email", account["email"]}, {"password", account["password"]}});
    }

    static pws::Config settings()
    {
        pws::Config config;
        config.publishableKey = BackendClient::publishableKey();
        config.publicUrl = "http://127.0.0.1";
        config.requestsPerWindow = 1000;
        config.requestsPerAddress = 1000;
        return config;
    }

    BackendClient client;
    pw::Json account = client.signedIn(); // through the fixture's server, on the same database
    std::promise<void> gate;
    std::shared_future<void> gateOpen = gate.get_future().share();
    bool opened = false;
    std::counting_semaphore<> hashing{0}; // released by each hash as it starts
    pws::Config config = settings();
    pws::PgPool pool{BackendClient::fixtureFile("connection"), 2};
    pws::Jwt jwt{pws::loadOrCreateSecret(BackendClient::fixtureDir() + "/jwt-secret")};
    pws::Sessions sessions{jwt, config.publicUrl + "/auth/v1", config.accessTokenSeconds};
    std::unique_ptr<pws::Mailer> mailer = pws::Mailer::toDirectory(BackendClient::fixtureDir() + "/mail", config.mailFrom);
    pws::PasswordHasher hasher{
        1, hashCapacity,
        {pws::hashPassword, [this](const std::string& hash, std::string_view password) {
             hashing.release();
             gateOpen.wait();
             return pws::verifyPassword(hash, password);
         }}};
    pws::AuthService auth{config, pool, sessions, *mailer, hasher};
    pws::RpcService rpc{pool, sessions};
    pws::Gateway gateway{config.publishableKey, auth, rpc};
    pws::NetworkServer server{"127.0.0.1", 0, 1,
                              {[this](pws::HttpRequest request) { return gateway.handle(std::move(request)); },
                               [](const pws::HttpRequest&) { return false; },
                               [](std::shared_ptr<pws::WebSocketPeer>, const pws::HttpRequest&) {
                                   return std::shared_ptr<pws::WebSocketSession>();
                               }},
                              {}};
    std::thread running{[this] { server.run(); }};
};

} // namespace

TEST_F(PasswordHashing, ASignInAwaitingItsHashHoldsUpNoOtherRequest)
{
    auto signIn = std::async(std::launch::async, [&] {
        return ask(server.port(), "POST", "/auth/v1/token?grant_type=password", signInBody());
    });
    hashing.acquire();
    // The only worker thread answers while the sign-in's hash is still running.
    const Answer user = ask(server.port(), "GET", "/auth/v1/user", "", account["access_token"]);
    EXPECT_EQ(user.status, 200) << user.body;
    EXPECT_EQ(user.json().value("email", ""), account["email"]);
    open();
    const Answer signedIn = signIn.get();
    EXPECT_EQ(signedIn.status, 200) << signedIn.body;
    EXPECT_TRUE(signedIn.json().contains("access_token"));
}

TEST_F(PasswordHashing, SignInsBeyondTheHashQueueAreRefusedAtOnceWithARateLimitAnswer)
{
    auto first = std::async(std::launch::async, [&] {
        return ask(server.port(), "POST", "/auth/v1/token?grant_type=password", signInBody());
    });
    hashing.acquire();
    const Answer refused = ask(server.port(), "POST", "/auth/v1/token?grant_type=password", signInBody());
    EXPECT_EQ(refused.status, 429) << refused.body;
    EXPECT_EQ(refused.json().value("code", ""), "over_request_rate_limit");
    EXPECT_TRUE(refused.json().contains("message"));
    open();
    EXPECT_EQ(first.get().status, 200);
    // The place is free again once the hash is done.
    EXPECT_EQ(ask(server.port(), "POST", "/auth/v1/token?grant_type=password", signInBody()).status, 200);
}
