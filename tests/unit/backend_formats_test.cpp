/*
 * Checks the wire and storage formats the backend layer relies on: the PKCE verifier and
 * challenge, the session built from a sign-in answer and its stored text, and the errors thrown
 * for failed HTTP answers. Each test feeds a literal JSON body or answer through a parsing or
 * throwing function and compares the fields that come out. The fixed clock `now` and the
 * `sessionAnswer` template let the expiry tests change only the expiry fields while the rest of
 * the answer stays valid. The error tests call a throwing function inside try and inspect the
 * caught exception's status, code and message.
 */
#include "core/backend/auth_session.h"
#include "core/backend/error_answers.h"
#include "core/backend/pkce.h"
#include "core/common/errors.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace pw;

namespace {

// Fixed UTC instant used as the device clock, so expiry arithmetic gives exact values: an
// expires_in of 3600 yields now.toSecsSinceEpoch() + 3600.
const QDateTime now(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc());

// A complete sign-in answer. Tests erase or overwrite its expiry fields to probe one rule at a
// time, while the tokens and the user stay valid.
Json sessionAnswer()
{
    return parseJson(R"({"access_token":"eyJ.a.b","token_type":"bearer","expires_in":3600,"expires_at":1,)"
                     R"("refresh_token":"r1","user":{"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7",)"
                     R"("email":"ada@example.org"}})");
}

} // namespace

TEST(Pkce, ChallengeIsTheUnpaddedUrlSafeSha256OfTheVerifier)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    // A fresh verifier must be 43 to 128 characters long and use only letters, digits and the four
    // marks the loop admits. A second call must give different text, so the verifier is not a
    // fixed value.
    const SecretBytes verifier = newCodeVerifier();
    EXPECT_GE(verifier.size(), 43u);
    EXPECT_LE(verifier.size(), 128u);
    for (const char c : verifier.text())
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~') << c;
    EXPECT_NE(newCodeVerifier().text(), verifier.text());
}

TEST(AuthSession, ExpiryCountsFromThisDeviceClockAndSurvivesTheStoredForm)
{
    // "expires_at" of 1 (1970) stands for a server whose clock disagrees with ours: "expires_in" wins.
    const std::optional<AuthSession> session = AuthSession::fromAnswer(sessionAnswer(), now);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->expiresAt, now.toSecsSinceEpoch() + 3600);
    EXPECT_EQ(session->userId(), "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_EQ(session->email(), "ada@example.org");

    // The stored text must round-trip through fromText with tokens, user and the absolute
    // expiresAt unchanged, so the computed instant is what gets stored.
    const SecretBytes text = session->toText();
    const std::optional<AuthSession> resumed = AuthSession::fromText(text.text());
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->accessToken.text(), "eyJ.a.b");
    EXPECT_EQ(resumed->refreshToken.text(), "r1");
    EXPECT_EQ(resumed->expiresAt, session->expiresAt);
    EXPECT_EQ(resumed->user, session->user);
}

TEST(AuthSession, UnusableStoredTextsAreNoSession)
{
    // The smallest stored form that is accepted. Each case below breaks one part of it: empty or
    // unparsable text, a missing or empty access token, a missing refresh token or expiry, a user
    // without an id or not an object, and expiry values that are strings, fractional, negative or
    // beyond the accepted range.
    const std::string valid = R"({"access_token":"a","expires_at":5,"refresh_token":"r","user":{"id":"u"}})";
    ASSERT_TRUE(AuthSession::fromText(valid));
    for (const char* text : {
             "",
             "not json",
             "[]",
             R"({"expires_at":5,"refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"","expires_at":5,"refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":5,"user":{"id":"u"}})",
             R"({"access_token":"a","refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":"soon","refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":5,"refresh_token":"r","user":{}})",
             R"({"access_token":"a","expires_at":5,"refresh_token":"r","user":"u"})",
             // Out-of-range numbers: converting them to 64-bit seconds would be undefined.
             R"({"access_token":"a","expires_at":1e300,"refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":-1e300,"refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":18446744073709551615,"refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":5.5,"refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":-5,"refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":9223372036854775807,"refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":253402300800,"refresh_token":"r","user":{"id":"u"}})",
             R"({"access_token":"a","expires_at":"5","refresh_token":"r","user":{"id":"u"}})",
         })
        EXPECT_FALSE(AuthSession::fromText(text)) << text;
}

TEST(AuthSession, ExpiryNumbersOutOfRangeMakeTheAnswerUnusable)
{
    struct Case {
        const char* expiresIn;
        const char* expiresAt;
        std::optional<qint64> expected;
    };
    // Each case sets expires_in (nullptr leaves it out) and expires_at, then expects either an
    // absolute expiry or no session. A positive expires_in counts from now. A zero or missing one
    // falls back to expires_at. A bad value in either field rejects the whole answer, even when
    // the other field is valid.
    const qint64 base = now.toSecsSinceEpoch();
    const Case cases[] = {
        {"3600", "1", base + 3600},
        {"3600.0", "1", base + 3600},
        {"0", "1800000000", 1800000000},
        {nullptr, "1800000000", 1800000000},
        {"1e300", "1800000000", std::nullopt},
        {"9223372036854775807", "1800000000", std::nullopt},
        {"-1e300", "1800000000", std::nullopt},
        {"\"3600\"", "1800000000", std::nullopt},
        {"0", "1e300", std::nullopt},
        {"0", "9223372036854775807", std::nullopt},
        {"-5", "1800000000", std::nullopt},
        {"0", "-5", std::nullopt},
        {"0", "\"1800000000\"", std::nullopt},
        {"0", "253402300799", 253402300799},
        // Counted from now it would end after the year 9999, which the stored form refuses.
        {"253402300799", "1800000000", std::nullopt},
        {"1e300", "1e300", std::nullopt},
    };
    for (const Case& c : cases) {
        // expires_in is erased first so that a nullptr case really leaves it absent instead of
        // keeping the template's 3600.
        Json answer = sessionAnswer();
        answer.erase("expires_in");
        if (c.expiresIn)
            answer["expires_in"] = parseJson(c.expiresIn);
        answer["expires_at"] = parseJson(c.expiresAt);
        const std::optional<AuthSession> session = AuthSession::fromAnswer(answer, now);
        // ASSERT ends the test on a mismatch, which keeps the dereference of c.expected below from
        // running on an empty optional.
        ASSERT_EQ(session.has_value(), c.expected.has_value()) << (c.expiresIn ? c.expiresIn : "-") << " " << c.expiresAt;
        if (session) {
            EXPECT_EQ(session->expiresAt, *c.expected) << c.expiresIn;
        }
    }
}

TEST(ErrorAnswers, AuthErrorsKeepStatusCodeAndMessageInEveryFormTheServiceUses)
{
    struct Case {
        int status;
        const char* body;
        const char* code;
        const char* message;
    };
    // The service answers in three JSON shapes: code with message, error_code with msg beside a
    // numeric code, and error with error_description. All three must yield the same code and
    // message. A non-JSON 429 still gets the rate-limit code. Other non-JSON bodies, and JSON
    // without any code, give unexpected_failure with whatever message can be read.
    const Case cases[] = {
        {400, R"({"code":"invalid_credentials","message":"Invalid login credentials"})", "invalid_credentials",
         "Invalid login credentials"},
        {400, R"({"code":400,"error_code":"email_not_confirmed","msg":"Email not confirmed"})", "email_not_confirmed",
         "Email not confirmed"},
        {400, R"({"error":"invalid_grant","error_description":"Refresh Token Not Found"})", "invalid_grant",
         "Refresh Token Not Found"},
        {429, R"({"code":"over_email_send_rate_limit","message":"wait"})", "over_email_send_rate_limit", "wait"},
        {429, "Too Many Requests", "over_request_rate_limit", ""},
        {502, "<html>Bad Gateway</html>", "unexpected_failure", ""},
        {401, R"({"message":"Invalid API key"})", "unexpected_failure", "Invalid API key"},
    };
    for (const Case& c : cases) {
        try {
            throwAuthError(c.status, c.body);
        } catch (const AuthError& e) {
            EXPECT_EQ(e.httpStatus(), c.status) << c.body;
            EXPECT_EQ(e.code(), c.code) << c.body;
            EXPECT_EQ(e.message(), c.message) << c.body;
            EXPECT_NE(std::string(e.what()).find(c.code), std::string::npos) << "the text form names the code";
        }
    }
}

TEST(ErrorAnswers, RpcErrorsKeepCodeMessageDetailsHintAndStatus)
{
    try {
        // The body's code field becomes sqlState(), while code() on the error reports the message
        // text.
        throwRpcError(403, R"({"code":"42501","message":"device_required","details":"d","hint":"h"})");
    } catch (const BackendError& e) {
        EXPECT_EQ(e.sqlState(), "42501");
        EXPECT_EQ(e.message(), "device_required");
        EXPECT_EQ(e.details(), "d");
        EXPECT_EQ(e.hint(), "h");
        EXPECT_EQ(e.httpStatus(), 403);
        EXPECT_EQ(e.code(), "device_required");
    }
    try {
        // JSON nulls in details and hint come back as empty strings.
        throwRpcError(400, R"({"code":"P0001","message":"version_conflict","details":null,"hint":null})");
    } catch (const BackendError& e) {
        EXPECT_EQ(e.sqlState(), "P0001");
        EXPECT_EQ(e.message(), "version_conflict");
        EXPECT_EQ(e.details(), "");
        EXPECT_EQ(e.hint(), "");
    }
    // A proxy's page while the server restarts is an unreachable backend, never a refusal of the call.
    EXPECT_THROW(throwRpcError(502, "<html>Bad Gateway</html>"), NetworkError);
    // An empty 503 body is treated like the proxy page: an unreachable backend.
    EXPECT_THROW(throwRpcError(503, ""), NetworkError);
    try {
        // A 500 with a non-JSON body is still a BackendError. It keeps its status but has no SQL
        // state.
        throwRpcError(500, "oops");
    } catch (const BackendError& e) {
        EXPECT_EQ(e.httpStatus(), 500);
        EXPECT_EQ(e.sqlState(), "");
    }
}
