/*
 * Tests AuthClient against a fake HTTP auth server, a fake clock and an in-memory secure store,
 * using a session storage keyed by the server's configuration. Each client() call makes a new
 * AuthClient over the same storage and attaches a spy to its stateChanged signal. So events[i]
 * records the i-th client's events, and a later client acts as the next start of the app. Tests
 * script server.handler by request target and then check the recorded requests, the session text
 * in the store, and the events that fired. They cover sign-up with a code challenge, resuming a
 * stored session, refresh timing and refusals, recovery and sign-out.
 */
#include "core/backend/auth_client.h"
#include "core/backend/pkce.h"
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

namespace {

const std::string userId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

Json user() { return test::authUser(userId, "ada@example.org"); }

Json session(const std::string& access, const std::string& refresh)
{
    Json s = test::authSession(access, refresh, userId, "ada@example.org");
    s["expires_at"] = 1; // stale on purpose: the expiry counts from the device's clock
    return s;
}

FakeAnswer authError(int status, const std::string& code)
{
    Json body = Json::object();
    body["code"] = code;
    body["message"] = "refused";
    return FakeAnswer::json(status, body);
}

// A fresh auth client over a shared secure store, so a second fixture client is "the next start".
class AuthClientTest : public ::testing::Test {
protected:
    test::FakeBackendServer server;
    test::InMemorySecureStore store;
    test::FakeClock clock;
    QNetworkAccessManager network;
    SecureSessionStorage storage{store, server.config().sessionStorageKey()};

    std::unique_ptr<AuthClient> client()
    {
        auto made = std::make_unique<AuthClient>(server.config(), network, storage, clock);
        // The spy exists from the moment the client is made, so it catches events fired during
        // sign-in or initialize.
        events.emplace_back(std::make_unique<QSignalSpy>(made.get(), &AuthClient::stateChanged));
        return made;
    }
    std::vector<AuthClient::Event> eventsOf(std::size_t index) const
    {
        std::vector<AuthClient::Event> seen;
        for (const QList<QVariant>& arguments : *events.at(index))
            seen.push_back(arguments.at(0).value<AuthClient::Event>());
        return seen;
    }
    std::string stored() const
    {
        const auto found = store.values().find(storage.storageKey());
        // An empty string means no session is stored.
        return found == store.values().end() ? std::string() : std::string(found->second.text());
    }
    void answerSignIn()
    {
        // The password grant gives the first session and any refresh gives the second, so the
        // token shows which was used; other targets get 404.
        server.handler = [](const FakeRequest& request) {
            if (request.target == "/auth/v1/token?grant_type=password")
                return FakeAnswer::json(200, session("access-1", "refresh-1"));
            if (request.target == "/auth/v1/token?grant_type=refresh_token")
                return FakeAnswer::json(200, session("access-2", "refresh-2"));
            return FakeAnswer::json(404, Json::object());
        };
    }

    std::vector<std::unique_ptr<QSignalSpy>> events;
};

} // namespace

TEST_F(AuthClientTest, AuthRequestsCarryTheKeyTheApiVersionAndABearerOnlyForTheUser)
{
    server.handler = [](const FakeRequest& request) {
        if (request.path() == "/auth/v1/token")
            return FakeAnswer::json(200, session("access-1", "refresh-1"));
        if (request.path() == "/auth/v1/logout")
            return FakeAnswer{204, {}, false};
        return FakeAnswer::json(200, Json::object());
    };
    auto auth = client();
    runTask(auth->requestRecovery("ada@example.org"));
    // The trailing space shows the password is sent as typed, not trimmed.
    runTask(auth->signIn("ada@example.org", "correct horse "));
    runTask(auth->signOut());

    ASSERT_EQ(server.requests.size(), 3u);
    for (const FakeRequest& request : server.requests) {
        EXPECT_EQ(request.header("apikey"), test::FakeBackendServer::publishableKey().toUtf8());
        EXPECT_EQ(request.header("x-supabase-api-version"), "2024-01-01");
    }
    EXPECT_EQ(server.requests[0].target, "/auth/v1/recover");
    EXPECT_EQ(compactJson(server.requests[0].json()), R"({"email":"ada@example.org"})");
    // Recovery and sign-in carry only the publishable key; the bearer appears once a user is
    // signed in.
    EXPECT_FALSE(server.requests[0].hasHeader("authorization"));
    EXPECT_EQ(server.requests[0].header("content-type"), "application/json");
    EXPECT_EQ(compactJson(server.requests[1].json()), R"({"email":"ada@example.org","password":"correct horse "})");
    EXPECT_FALSE(server.requests[1].hasHeader("authorization"));
    EXPECT_EQ(server.requests[2].method, "POST");
    EXPECT_EQ(server.requests[2].target, "/auth/v1/logout?scope=local") << "a sign-out ended the other devices too";
    EXPECT_EQ(server.requests[2].header("authorization"), "Bearer access-1");
}

TEST_F(AuthClientTest, SignUpSendsAnS256ChallengeOfTheVerifierLaterExchanged)
{
    server.handler = [](const FakeRequest& request) {
        if (request.path() == "/auth/v1/signup")
            return FakeAnswer::json(200, user()); // confirmation required: a bare user
        return FakeAnswer::json(200, session("access-1", "refresh-1"));
    };
    auto auth = client();
    const AuthClient::SignUpResult result = runTask(auth->signUp("ada@example.org", "secret-password"));
    EXPECT_FALSE(result.signedIn);
    EXPECT_EQ(result.user["id"], userId);
    EXPECT_FALSE(auth->signedIn());
    // A sign-up awaiting confirmation stores nothing and fires no event.
    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(eventsOf(0).empty());

    const Json signUp = server.requests[0].json();
    EXPECT_EQ(signUp["data"], Json::object());
    // Only the S256 challenge goes with the sign-up; the verifier stays on the client until the
    // exchange.
    EXPECT_EQ(signUp["code_challenge_method"], "s256");

    runTask(auth->exchangeCode("the-code"));
    const FakeRequest& exchange = server.requests[1];
    EXPECT_EQ(exchange.target, "/auth/v1/token?grant_type=pkce");
    const std::string verifier = exchange.json()["code_verifier"];
    EXPECT_EQ(exchange.json()["auth_code"], "the-code");
    // At least 43 characters, and its challenge must equal the one sent at sign-up, which ties the
    // exchange to that request.
    EXPECT_GE(verifier.size(), 43u);
    EXPECT_EQ(signUp["code_challenge"], codeChallenge(verifier));
    EXPECT_TRUE(auth->signedIn());
    EXPECT_EQ(eventsOf(0), std::vector{AuthClient::Event::SignedIn});
}

TEST_F(AuthClientTest, AnAutoConfirmedSignUpSignsIn)
{
    server.handler = [](const FakeRequest&) { return FakeAnswer::json(200, session("access-1", "refresh-1")); };
    auto auth = client();
    const AuthClient::SignUpResult result = runTask(auth->signUp("ada@example.org", "secret-password"));
    EXPECT_TRUE(result.signedIn);
    EXPECT_EQ(auth->userId(), userId);
    // Signed in at once, so the session is written to the store.
    EXPECT_NE(stored(), "");
    EXPECT_EQ(eventsOf(0), std::vector{AuthClient::Event::SignedIn});
}

TEST_F(AuthClientTest, ASessionIsStoredAndResumedAtTheNextStartWithoutAsking)
{
    answerSignIn();
    auto first = client();
    runTask(first->signIn("ada@example.org", "pw"));
    EXPECT_NE(stored().find("refresh-1"), std::string::npos);
    // Counted so the resume can be shown to send no request.
    const std::size_t asked = server.requests.size();

    auto next = client();
    runTask(next->initialize());
    EXPECT_TRUE(next->signedIn());
    EXPECT_EQ(next->userId(), userId);
    EXPECT_EQ(next->email(), "ada@example.org");
    // access-1 is still served: the stored session was taken as it is, with no refresh.
    EXPECT_EQ(runTask(next->accessToken(std::chrono::seconds(1))), "access-1");
    EXPECT_EQ(server.requests.size(), asked);
}

TEST_F(AuthClientTest, AnUnusableStoredSessionIsIgnored)
{
    // A stored session with an access token but no refresh token or user.
    runTask(storage.persistSession(SecretBytes::copyOf(std::string_view(R"({"access_token":"a"})"))));
    auto auth = client();
    runTask(auth->initialize());
    EXPECT_FALSE(auth->signedIn());
    // Discarded without any request, not even a refresh attempt.
    EXPECT_TRUE(server.requests.empty());
    EXPECT_EQ(errorOf([&] { runTask(auth->accessToken(std::chrono::seconds(1))); }), "no_authorization")
        << "a token without a session";
}

TEST_F(AuthClientTest, AnExpiredStoredSessionIsRefreshedAtStart)
{
    answerSignIn();
    runTask(client()->signIn("ada@example.org", "pw"));
    // An hour on the fake clock puts the stored session past its expiry.
    clock.advance(3600);

    auto next = client();
    runTask(next->initialize());
    // The first token request is the sign-in's password grant; the second must be the refresh
    // presenting refresh-1.
    const auto refreshes = server.requestsTo("/auth/v1/token");
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(refreshes[1].target, "/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(compactJson(refreshes[1].json()), R"({"refresh_token":"refresh-1"})");
    EXPECT_TRUE(next->signedIn());
    EXPECT_EQ(runTask(next->accessToken(std::chrono::seconds(1))), "access-2");
    EXPECT_NE(stored().find("refresh-2"), std::string::npos);
    // events[1] is the spy on next, the client that refreshed.
    EXPECT_EQ(eventsOf(1), std::vector{AuthClient::Event::TokenRefreshed});
}

TEST_F(AuthClientTest, ARefusedRefreshEndsTheSessionButALostNetworkKeepsIt)
{
    struct Case {
        const char* name;
        FakeAnswer answer;
        bool keeps;
    };
    // An unreachable, failing or rate-limited service keeps the session for a later try; an answer
    // saying the token or session is no longer valid ends it.
    const Case cases[] = {
        {"no connection", FakeAnswer::dropped(), true},
        {"gateway down", FakeAnswer::json(503, Json::object()), true},
        {"rate limited", authError(429, "over_request_rate_limit"), true},
        {"token reused", authError(400, "refresh_token_already_used"), false},
        {"token unknown", authError(400, "refresh_token_not_found"), false},
        {"session ended", authError(403, "session_not_found"), false},
    };
    for (const Case& c : cases) {
        // Each round signs in afresh, because the previous round may have cleared the store and
        // replaced the handler.
        answerSignIn();
        runTask(client()->signIn("ada@example.org", "pw"));
        clock.advance(3600);

        // Copied so that the lambda owns the answer it returns.
        const FakeAnswer answer = c.answer;
        server.handler = [answer](const FakeRequest&) { return answer; };
        auto next = client();
        runTask(next->initialize());
        EXPECT_EQ(next->signedIn(), c.keeps) << c.name;
        EXPECT_EQ(stored().empty(), !c.keeps) << c.name;
        if (c.keeps) {
            // events.size() - 1 is the spy of next, the client made last.
            EXPECT_TRUE(eventsOf(events.size() - 1).empty()) << c.name;
            // Expired and not renewable: callers hear why.
            EXPECT_THROW(runTask(next->accessToken(std::chrono::seconds(5))), Error) << c.name;
        } else {
            EXPECT_EQ(eventsOf(events.size() - 1), std::vector{AuthClient::Event::SignedOut}) << c.name;
        }
    }
}

TEST_F(AuthClientTest, ThePeriodicCheckRefreshesOnlyInTheLastTwoMinutesAndOnceForManyCallers)
{
    answerSignIn();
    auto auth = client();
    runTask(auth->signIn("ada@example.org", "pw"));

    // After 3479 s, 121 s remain of the hour: one second outside the 120 s window, so no refresh
    // is sent.
    clock.advance(3600 - 121);
    runTask(auth->refreshIfDue());
    EXPECT_EQ(server.requestsTo("/auth/v1/token").size(), 1u);

    // Now 119 s remain, inside the window.
    clock.advance(2);
    // Both token requests start before the check runs, and both end up served by its single
    // refresh.
    auto first = auth->accessToken(std::chrono::seconds(5));
    auto second = auth->accessToken(std::chrono::seconds(5));
    runTask(auth->refreshIfDue());
    EXPECT_EQ(runTask(std::move(first)), "access-2");
    EXPECT_EQ(runTask(std::move(second)), "access-2");
    EXPECT_EQ(server.requestsTo("/auth/v1/token").size(), 2u) << "a refresh token is used once";
    EXPECT_EQ(eventsOf(0), (std::vector{AuthClient::Event::SignedIn, AuthClient::Event::TokenRefreshed}));
}

TEST_F(AuthClientTest, ARefreshedSessionTheStoreRefusedIsUsedAndStoredAtTheNextCheck)
{
    answerSignIn();
    auto auth = client();
    runTask(auth->signIn("ada@example.org", "pw"));
    // With the store failing, the refresh 100 s before expiry succeeds online but cannot be saved.
    store.failing = true;
    clock.advance(3600 - 100);
    runTask(auth->refreshIfDue());
    EXPECT_EQ(runTask(auth->accessToken(std::chrono::seconds(1))), "access-2") << "the new session is used";
    EXPECT_TRUE(auth->signedIn());
    store.failing = false;
    EXPECT_NE(stored().find("refresh-1"), std::string::npos) << "nothing could be written yet";
    runTask(auth->refreshIfDue());
    EXPECT_NE(stored().find("refresh-2"), std::string::npos) << "the next check stores it, so no spent token is presented";
    EXPECT_EQ(server.requestsTo("/auth/v1/token").size(), 2u) << "and nothing is refreshed twice";
}

TEST_F(AuthClientTest, RecoveryCodeSignsInForThePasswordChangeWithoutOpeningTheAccount)
{
    server.handler = [](const FakeRequest& request) {
        if (request.path() == "/auth/v1/verify")
            return FakeAnswer::json(200, session("access-1", "refresh-1"));
        // Any other request, here the password change, gets the user back with a new updated_at.
        Json changed = user();
        changed["updated_at"] = "2026-12-01T12:00:00.000Z";
        return FakeAnswer::json(200, changed);
    };
    auto auth = client();
    // The recovery code signs in, but it raises PasswordRecovery rather than SignedIn.
    runTask(auth->verifyRecovery("ada@example.org", "123456"));
    runTask(auth->setPassword("new password"));

    EXPECT_EQ(compactJson(server.requests[0].json()), R"({"type":"recovery","email":"ada@example.org","token":"123456"})");
    EXPECT_EQ(server.requests[1].method, "PUT");
    EXPECT_EQ(server.requests[1].target, "/auth/v1/user");
    EXPECT_EQ(server.requests[1].header("authorization"), "Bearer access-1");
    EXPECT_EQ(compactJson(server.requests[1].json()), R"({"password":"new password"})");
    EXPECT_EQ(eventsOf(0), (std::vector{AuthClient::Event::PasswordRecovery, AuthClient::Event::UserUpdated}));
    // The user returned by the password change is written into the stored session.
    EXPECT_NE(stored().find("updated_at"), std::string::npos);
}

TEST_F(AuthClientTest, ErrorAnswersReachTheCallerWithStatusAndCode)
{
    server.handler = [](const FakeRequest&) { return authError(400, "email_not_confirmed"); };
    auto auth = client();
    const auto e = thrownBy<AuthError>([&] { runTask(auth->signIn("ada@example.org", "pw")); });
    ASSERT_TRUE(e) << "signed in";
    EXPECT_EQ(e->httpStatus(), 400);
    // Status and code are taken from the error answer and its body.
    EXPECT_EQ(e->code(), "email_not_confirmed");
    EXPECT_FALSE(auth->signedIn());
    EXPECT_TRUE(eventsOf(0).empty());
}

TEST_F(AuthClientTest, SignOutEndsTheSessionHereEvenWhenTheServiceIsOutOfReach)
{
    answerSignIn();
    auto auth = client();
    runTask(auth->signIn("ada@example.org", "pw"));
    // From here the server drops every connection.
    server.handler = [](const FakeRequest&) { return FakeAnswer::dropped(); };
    runTask(auth->signOut());
    EXPECT_FALSE(auth->signedIn());
    // The local session is cleared even though the logout request failed.
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(eventsOf(0), (std::vector{AuthClient::Event::SignedIn, AuthClient::Event::SignedOut}));
}

TEST_F(AuthClientTest, AStoreThatFailsReachesTheCaller)
{
    store.failing = true;
    // A store failure at startup reaches the caller as StateError instead of being treated as no
    // session.
    EXPECT_THROW(runTask(client()->initialize()), StateError);
}
