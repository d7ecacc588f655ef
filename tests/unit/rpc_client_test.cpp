/*
 * Tests the procedure-call client against a scripted fake server. Each fixture wires one fake
 * server, an in-memory secure store and a fake clock into a session storage, an auth client and
 * the RPC client. A test first installs a handler with serve, which also signs in so that calls
 * carry a bearer token, then makes one pw_snapshot call and inspects the requests the server
 * recorded. The cases cover the request shape, empty answers, errors passed through, a single
 * refresh-and-resend on 401, the session ending when a refresh is refused, timeouts and network
 * failures, and calls made before sign-in. A last test checks that the Backend object persists one
 * session, which a second Backend reads when it starts.
 */
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/backend/rpc_client.h"
#include "core/common/errors.h"
#include "core/config/secure_session_storage.h"
#include "support/error_code.h"
#include "support/fake_backend_server.h"
#include "support/fake_clock.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::errorOf;
using pw::test::thrownBy;
using pw::test::FakeAnswer;
using pw::test::FakeRequest;
using pw::test::runTask;
using namespace std::chrono_literals;

namespace {

// Builds the session JSON that the fake token endpoint returns. Only the two tokens vary, so every
// sign-in in these tests resolves to the same user id, which the last test checks after a restart.
Json session(const std::string& access, const std::string& refresh)
{
    return test::authSession(access, refresh, "7c9e6679-7425-40de-944b-e07fc1f90ae7", "ada@example.org");
}

class RpcClientTest : public ::testing::Test {
protected:
    test::FakeBackendServer server;
    test::InMemorySecureStore store;
    test::FakeClock clock;
    QNetworkAccessManager network;
    // Members are initialised in declaration order, so these three must stay below the server,
    // store, clock and network they are built from. Moving one of them up would hand it an object
    // that is not yet constructed.
    SecureSessionStorage storage{store, server.config().sessionStorageKey()};
    AuthClient auth{server.config(), network, storage, clock};
    RpcClient client{server.config(), network, auth};

    // Signs in as "access-1"/"refresh-1"; a refresh hands out "access-2"/"refresh-2". Procedures answer `rpc`.
    void serve(std::function<FakeAnswer(const FakeRequest&)> rpc)
    {
        // The handler replaces any earlier one, so a test may call serve more than once. Token
        // requests are matched by their exact target, query included, and every other request goes
        // to the procedure callback.
        server.handler = [rpc](const FakeRequest& request) {
            if (request.target == "/auth/v1/token?grant_type=password")
                return FakeAnswer::json(200, session("access-1", "refresh-1"));
            if (request.target == "/auth/v1/token?grant_type=refresh_token")
                return FakeAnswer::json(200, session("access-2", "refresh-2"));
            return rpc(request);
        };
        // Sign-in goes through the handler just installed, so the first procedure call carries
        // access-1. Tests that need the signed-out state skip serve altogether.
        runTask(auth.signIn("ada@example.org", "pw"));
    }
    Json call(std::chrono::milliseconds limit = 5s)
    {
        Json parameters = Json::object();
        // p_revision is sent as an explicit JSON null rather than left out, and the first test
        // pins that down in the exact body.
        parameters["p_device"] = "f47ac10b-58cc-4372-a567-0e02b2c3d479";
        parameters["p_revision"] = nullptr;
        // runTask drives the coroutine to completion and rethrows its failure, which is how
        // thrownBy and EXPECT_THROW see the errors.
        return runTask(client.rpc("pw_snapshot", parameters, limit));
    }
    std::vector<FakeRequest> calls() const { return server.requestsTo("/rest/v1/rpc/pw_snapshot"); }
    std::size_t refreshes() const
    {
        std::size_t count = 0;
        // The bool comparison adds 0 or 1, so this counts only the refresh-token requests among
        // everything the server saw.
        for (const FakeRequest& request : server.requests)
            count += request.target == "/auth/v1/token?grant_type=refresh_token";
        return count;
    }
};

} // namespace

TEST_F(RpcClientTest, ACallPostsTheNamedParametersWithKeyTokenAndProfile)
{
    serve([](const FakeRequest&) { return FakeAnswer::json(200, parseJson(R"({"revision":2,"lists":[]})")); });
    EXPECT_EQ(compactJson(call()), R"({"revision":2,"lists":[]})");

    const std::vector<FakeRequest> sent = calls();
    ASSERT_EQ(sent.size(), 1u);
    const FakeRequest& request = sent.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("apikey"), test::FakeBackendServer::publishableKey().toUtf8());
    EXPECT_EQ(request.header("authorization"), "Bearer access-1");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("content-profile"), "public");
    // The body is compared byte for byte, so the key order and the null must match what the client
    // serialises.
    EXPECT_EQ(request.body, R"({"p_device":"f47ac10b-58cc-4372-a567-0e02b2c3d479","p_revision":null})");
}

TEST_F(RpcClientTest, NothingAnsweredIsNull)
{
    // Three forms of an empty answer: a 204 with no body, a literal null body, and a 200 with an
    // empty body. Each must yield JSON null rather than a parse error.
    for (const FakeAnswer& answer : {FakeAnswer{204, {}, false, false}, FakeAnswer{200, "null", false, false},
                                     FakeAnswer{200, {}, false, false}}) {
        // serve signs in again on each pass, so every answer is tried with a fresh session.
        serve([answer](const FakeRequest&) { return answer; });
        EXPECT_TRUE(call().is_null()) << answer.status << " " << answer.body.toStdString();
    }
}

TEST_F(RpcClientTest, ErrorAnswersReachTheCallerIntact)
{
    serve([](const FakeRequest&) { return FakeAnswer::rpcError(403, "42501", "device_required"); });
    const auto e = thrownBy<BackendError>([&] { call(); });
    ASSERT_TRUE(e) << "no error";
    EXPECT_EQ(e->sqlState(), "42501");
    EXPECT_EQ(e->message(), "device_required");
    EXPECT_EQ(e->httpStatus(), 403);
    EXPECT_EQ(refreshes(), 0u) << "only a 401 asks for a new token";
}

TEST_F(RpcClientTest, ARejectedTokenIsRefreshedOnceAndTheCallSentAgain)
{
    serve([](const FakeRequest& request) {
        // Only requests that still carry the first token are refused, so the resent call with
        // access-2 succeeds. The test then checks that the resend repeated the same body.
        if (request.header("authorization") == "Bearer access-1")
            return FakeAnswer::rpcError(401, "PGRST303", "JWT expired");
        return FakeAnswer::json(200, parseJson(R"({"unchanged":true,"revision":2})"));
    });
    EXPECT_EQ(call()["revision"], 2);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1].header("authorization"), "Bearer access-2");
    EXPECT_EQ(calls()[1].body, calls()[0].body);
    EXPECT_EQ(refreshes(), 1u);
}

TEST_F(RpcClientTest, ATokenRejectedAgainAfterTheRefreshFailsWithoutALoop)
{
    // Every call is refused, the resend included. Two calls and one refresh show that the client
    // retries once, passes the second 401 up, and keeps the session.
    serve([](const FakeRequest&) { return FakeAnswer::rpcError(401, "PGRST301", "JWT invalid"); });
    const auto e = thrownBy<BackendError>([&] { call(); });
    ASSERT_TRUE(e) << "no error";
    EXPECT_EQ(e->httpStatus(), 401);
    EXPECT_EQ(e->sqlState(), "PGRST301");
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_TRUE(auth.signedIn());
}

TEST_F(RpcClientTest, ARefreshTheServiceRefusesEndsTheSession)
{
    serve([](const FakeRequest&) { return FakeAnswer::rpcError(401, "PGRST303", "JWT expired"); });
    QSignalSpy events(&auth, &AuthClient::stateChanged);
    // Wraps the handler that serve installed, so that only the refresh endpoint changes and the
    // earlier sign-in stays valid. The spy is created after sign-in, so the one event it sees is
    // the sign-out.
    server.handler = [inner = server.handler](const FakeRequest& request) {
        if (request.target == "/auth/v1/token?grant_type=refresh_token")
            return FakeAnswer::json(400, parseJson(R"({"code":"refresh_token_already_used","message":"used"})"));
        return inner(request);
    };
    // errorOf yields the error code, here the one taken from the refusal body, so the refusal
    // reaches whoever called the procedure.
    EXPECT_EQ(errorOf([&] { call(); }), "refresh_token_already_used") << "no error";
    EXPECT_FALSE(auth.signedIn());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).at(0).value<AuthClient::Event>(), AuthClient::Event::SignedOut);
}

TEST_F(RpcClientTest, SilenceEndsAtTheTimeLimitAndALostConnectionIsANetworkError)
{
    // A held answer never replies, so the 200 ms limit passed to call decides the outcome.
    serve([](const FakeRequest&) { return FakeAnswer::held(); });
    EXPECT_THROW(call(200ms), TimeoutError);

    serve([](const FakeRequest&) { return FakeAnswer::dropped(); });
    EXPECT_THROW(call(), NetworkError);

    // A 502 with an HTML body carries no procedure error, and it is expected to surface as a
    // network failure rather than a BackendError.
    serve([](const FakeRequest&) { return FakeAnswer{502, "<html>Bad Gateway</html>", false, false}; });
    EXPECT_THROW(call(), NetworkError);
}

TEST_F(RpcClientTest, CallsWhileSignedOutFailBeforeAnyRequest)
{
    // Without serve nobody is signed in, so the client must throw before the server records any
    // request.
    EXPECT_THROW(call(), AuthError);
    EXPECT_TRUE(server.requests.empty());
}

TEST(Backend, OneStoredSessionServesTheProceduresAndTheNextStart)
{
    test::FakeBackendServer server;
    test::InMemorySecureStore store;
    test::FakeClock clock;
    server.handler = [](const FakeRequest& request) {
        if (request.path() == "/auth/v1/token")
            return FakeAnswer::json(200, session("access-1", "refresh-1"));
        return FakeAnswer::json(200, parseJson(R"({"ok":true})"));
    };
    {
        // The inner scope destroys this Backend before the next one is built, so the second one
        // can learn the user only from the store.
        Backend backend(server.config(), store, clock);
        runTask(backend.auth().initialize());
        runTask(backend.auth().signIn("ada@example.org", "pw"));
        EXPECT_EQ(runTask(backend.rpc().rpc("pw_vault", Json::object(), 5s))["ok"], true);
        EXPECT_EQ(server.requests.back().header("authorization"), "Bearer access-1");
        // After sign-in and a call, the store holds exactly one entry under the session key.
        EXPECT_EQ(store.values().count(server.config().sessionStorageKey()), 1u);
    }
    Backend next(server.config(), store, clock);
    // initialize reads the stored session back; no sign-in happens on this second Backend.
    runTask(next.auth().initialize());
    EXPECT_EQ(next.auth().userId(), "7c9e6679-7425-40de-944b-e07fc1f90ae7");
}
