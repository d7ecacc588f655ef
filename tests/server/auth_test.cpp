/*
 * Drives the running test server's authentication endpoints over HTTP through a BackendClient
 * fixture. The tests cover sign-up, mailed confirmation links, password and refresh-token sign-in,
 * recovery codes, error answers, rate limits and PKCE redirects. Helpers read the newest mail sent
 * to an address to pull out a verify link or a six-digit code. They also forge tokens by signing
 * chosen claims with the fixture's own secret. Each test makes fresh addresses with uniqueEmail,
 * so tests that share the server and database do not share accounts. Before asking for a second
 * mail to the same address, tests sleep a little over two seconds.
 */
#include "auth/jwt.h"
#include "support/backend_client.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

using pws::test::Answer;
using pws::test::BackendClient;

namespace {

// Returns an empty string when the answer's JSON object has no code member, so a success answer
// compared against an error code fails the expectation with a readable message.
std::string errorCode(const Answer& answer) { return answer.json().value("code", ""); }

// Takes the newest mail to the address and keeps only the part from /verify on, prefixed again
// with /auth/v1, so the request goes to the client's own base whatever host the mail names.
// Returns an empty string when no link is found; callers assert on that or see the request fail.
std::string confirmationPath(const std::string& email)
{
    std::smatch link;
    const std::string mail = BackendClient::lastMailTo(email);
    return std::regex_search(mail, link, std::regex(R"(http://\S+/auth/v1(/verify\?\S+))")) ? "/auth/v1" + link[1].str()
                                                                                            : "";
}

// A token signed with the server's own secret, with claims of the test's choice.
std::string forgedToken(pw::Json claims)
{
    // The file holds the secret the server was started with; trimmed() drops a trailing newline so
    // it does not become part of the key.
    QFile file(QString::fromStdString(BackendClient::fixtureDir() + "/jwt-secret"));
    file.open(QIODevice::ReadOnly);
    const pws::Jwt jwt(pw::SecretBytes::copyOf(file.readAll().trimmed().toStdString()));
    // The server itself made the signing key, so the signature checks out and only the chosen
    // claims decide the answer.
    return jwt.sign(claims);
}

// Each test gets its own BackendClient, but all tests share one server and database, so isolation
// rests on unique addresses.
class AuthService : public ::testing::Test {
protected:
    BackendClient client;
};

} // namespace

TEST_F(AuthService, SignUpConfirmSignInRefreshAndSignOut)
{
    const std::string email = BackendClient::uniqueEmail();
    const Answer signup = client.post("/auth/v1/signup", {{"email", email}, {"password", "first-password"}});
    ASSERT_EQ(signup.status, 200) << signup.body;
    EXPECT_FALSE(signup.json().contains("access_token")); // confirmation first
    EXPECT_EQ(signup.json()["email"], email);

    // Before the link is opened, the right password is still refused with email_not_confirmed, so
    // confirmation is enforced at sign-in.
    const Answer early = client.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "first-password"}});
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(errorCode(early), "email_not_confirmed");

    const std::string link = confirmationPath(email);
    ASSERT_FALSE(link.empty());
    // The apikey header is sent empty, as a browser opening the mailed link sends no key; the
    // verify route must answer without one.
    const Answer confirmed = client.request("GET", link, {}, {{"apikey", ""}});
    EXPECT_EQ(confirmed.status, 200);
    EXPECT_NE(confirmed.body.find("Email confirmed. You can return to the app."), std::string::npos);
    EXPECT_EQ(client.request("GET", link, {}, {{"apikey", ""}}).status, 403); // used once

    const Answer session = client.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "first-password"}});
    ASSERT_EQ(session.status, 200) << session.body;
    const pw::Json s = session.json();
    EXPECT_EQ(s["token_type"], "bearer");
    // expires_in is in seconds, so 3600 is a one-hour access token.
    EXPECT_EQ(s["expires_in"], 3600);
    EXPECT_EQ(s["user"]["email"], email);
    EXPECT_FALSE(s["user"]["email_confirmed_at"].is_null());
    const std::string token = s["access_token"];
    // The bearer token alone must identify the user: /user returns the same id the sign-in answer
    // carried.
    EXPECT_EQ(client.request("GET", "/auth/v1/user", {}, {{"Authorization", "Bearer " + token}}).json()["id"],
              s["user"]["id"]);

    // Refreshing rotates the token: the answer carries a new refresh token and the old one becomes
    // spent.
    const Answer refreshed = client.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", s["refresh_token"]}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_NE(refreshed.json()["refresh_token"], s["refresh_token"]);
    // The old refresh token is spent; presenting it again ends the whole session.
    const Answer replay = client.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", s["refresh_token"]}});
    EXPECT_EQ(errorCode(replay), "refresh_token_already_used");
    // After the replay, even the newest refresh token gets 400 and the first access token finds no
    // session, which shows the whole session ended and not just the replayed token.
    const Answer afterReplay =
        client.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", refreshed.json()["refresh_token"]}});
    EXPECT_EQ(afterReplay.status, 400);
    EXPECT_EQ(errorCode(client.request("GET", "/auth/v1/user", {}, {{"Authorization", "Bearer " + token}})),
              "session_not_found");

    // A fresh password sign-in opens a new session; global logout answers 204, after which that
    // session's own access token reports session_not_found.
    const pw::Json again = client.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "first-password"}}).json();
    const std::string bearer = "Bearer " + again["access_token"].get<std::string>();
    EXPECT_EQ(client.request("POST", "/auth/v1/logout?scope=global", {}, {{"Authorization", bearer}}).status, 204);
    EXPECT_EQ(errorCode(client.request("GET", "/auth/v1/user", {}, {{"Authorization", bearer}})), "session_not_found");
}

TEST_F(AuthService, ARecoveryCodeSignsInAndANewPasswordEndsOtherSessions)
{
    // The password given here is the one the same_password check below repeats.
    pw::Json account = client.signedIn("old-password");
    const std::string email = account["email"];
    QThread::msleep(2100); // the test server's interval between two e-mails to one address
    ASSERT_EQ(client.post("/auth/v1/recover", {{"email", email}}).status, 200);
    std::smatch code;
    const std::string mail = BackendClient::lastMailTo(email);
    // The recovery mail carries a six-digit code; \b on both sides keeps a longer number from
    // matching.
    ASSERT_TRUE(std::regex_search(mail, code, std::regex(R"(\b(\d{6})\b)")));

    // A wrong code gets otp_expired, the same code as a stale one, and one wrong try leaves the
    // mailed code usable, as the next step shows.
    EXPECT_EQ(errorCode(client.post("/auth/v1/verify", {{"type", "recovery"}, {"email", email}, {"token", "000000"}})),
              "otp_expired");
    const Answer verified = client.post("/auth/v1/verify", {{"type", "recovery"}, {"email", email}, {"token", code[1].str()}});
    ASSERT_EQ(verified.status, 200) << verified.body;
    const std::string bearer = "Bearer " + verified.json()["access_token"].get<std::string>();

    // Setting the current password again is refused with 422 same_password and changes nothing.
    const Answer same = client.request("PUT", "/auth/v1/user", R"({"password":"old-password"})", {{"Authorization", bearer}});
    EXPECT_EQ(same.status, 422);
    EXPECT_EQ(errorCode(same), "same_password");
    const Answer changed = client.request("PUT", "/auth/v1/user", R"({"password":"new-password"})", {{"Authorization", bearer}});
    EXPECT_EQ(changed.status, 200) << changed.body;
    // The first session ended with the password change; this one goes on.
    EXPECT_EQ(errorCode(client.request("GET", "/auth/v1/user", {}, {{"Authorization", "Bearer " + account["access_token"].get<std::string>()}})),
              "session_not_found");
    // The session opened by the recovery code outlives the change, and the new password signs in.
    EXPECT_EQ(client.request("GET", "/auth/v1/user", {}, {{"Authorization", bearer}}).status, 200);
    EXPECT_EQ(client.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "new-password"}}).status, 200);
}

TEST_F(AuthService, ErrorAnswersCarryTheirStatusAndCode)
{
    pw::Json account = client.signedIn();
    const std::string email = account["email"];
    // The token is signed with the server's secret, so the signature passes, but exp is ten
    // seconds before now; the test expects 403 bad_jwt for it.
    const std::string expired = forgedToken({{"sub", account["user"]["id"]}, {"session_id", "x"},
                                              {"exp", static_cast<long long>(std::time(nullptr)) - 10}, {"role", "authenticated"}});
    // Each case pairs a name for failure messages with an answer already fetched and the status
    // and code that answer must carry.
    struct Case {
        const char* name;
        Answer answer;
        int status;
        const char* code;
    };
    // All requests run in order while the array is built, before any check. The wrong-password and
    // unknown-address cases both expect invalid_credentials, so the answer does not tell whether
    // an address has an account.
    const Case cases[] = {
        {"wrong password", client.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "nope-nope"}}), 400, "invalid_credentials"},
        {"unknown address", client.post("/auth/v1/token?grant_type=password", {{"email", BackendClient::uniqueEmail()}, {"password", "whatever"}}), 400, "invalid_credentials"},
        {"short password", client.post("/auth/v1/signup", {{"email", BackendClient::uniqueEmail()}, {"password", "12345"}}), 422, "weak_password"},
        {"bad address", client.post("/auth/v1/signup", {{"email", "not an address"}, {"password", "123456"}}), 400, "validation_failed"},
        // A right-to-left override would show the address as another one wherever members see it.
        {"address with a direction override", client.post("/auth/v1/signup", {{"email", "ada@exam\u202eelpmaxe.org"}, {"password", "123456"}}), 400, "validation_failed"},
        {"address with a control character", client.post("/auth/v1/signup", {{"email", "ada\u0001@example.org"}, {"password", "123456"}}), 400, "validation_failed"},
        {"address with an invisible space", client.post("/auth/v1/signup", {{"email", "ada\u200b@example.org"}, {"password", "123456"}}), 400, "validation_failed"},
        {"address without a dotted domain", client.post("/auth/v1/signup", {{"email", "ada@localhost"}, {"password", "123456"}}), 400, "validation_failed"},
        {"address with an empty label", client.post("/auth/v1/signup", {{"email", "ada@example..org"}, {"password", "123456"}}), 400, "validation_failed"},
        {"bad JSON", client.request("POST", "/auth/v1/signup", "{nope"), 400, "bad_json"},
        {"address of another type", client.post("/auth/v1/signup", {{"email", 5}, {"password", "123456"}}), 400, "validation_failed"},
        {"password of another type", client.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", pw::Json::array()}}), 400, "validation_failed"},
        {"body of another type", client.request("POST", "/auth/v1/recover", "[]"), 400, "bad_json"},
        {"no token", client.request("GET", "/auth/v1/user"), 401, "no_authorization"},
        {"forged token", client.request("GET", "/auth/v1/user", {}, {{"Authorization", "Bearer a.b.c"}}), 403, "bad_jwt"},
        // The header {"alg":5}: a number where the algorithm's name belongs.
        {"algorithm of another type", client.request("GET", "/auth/v1/user", {}, {{"Authorization", "Bearer eyJhbGciOjV9.e30.x"}}), 403, "bad_jwt"},
        {"expired token", client.request("GET", "/auth/v1/user", {}, {{"Authorization", "Bearer " + expired}}), 403, "bad_jwt"},
        {"other spelling of the signature", client.request("GET", "/auth/v1/user", {}, {{"Authorization", "Bearer " + account["access_token"].get<std::string>() + "="}}), 403, "bad_jwt"},
        {"unknown refresh token", client.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "nope"}}), 400, "refresh_token_not_found"},
        {"wrong link", client.request("GET", "/auth/v1/verify?token=nope&type=signup", {}, {{"apikey", ""}}), 403, "otp_expired"},
    };
    // Every case is checked for status, code and the API version header, with the case name
    // streamed into each failure message.
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer.status, c.status) << c.name << ": " << c.answer.body;
        EXPECT_EQ(errorCode(c.answer), c.code) << c.name;
        // Standard clients read the code only from an answer that names the version.
        EXPECT_EQ(c.answer.headers.count("x-supabase-api-version") ? c.answer.headers.at("x-supabase-api-version") : "",
                  "2024-01-01") << c.name;
    }
    // Without the version header the older error shape is used.
    const Answer legacy = client.request("GET", "/auth/v1/user", {}, {{"X-Supabase-Api-Version", ""}});
    // With the version header sent empty, the answer has no version header and uses the older
    // shape: the text code moves to error_code and code holds the numeric status, 401 here.
    EXPECT_EQ(legacy.headers.count("x-supabase-api-version"), 0u);
    EXPECT_EQ(legacy.json()["error_code"], "no_authorization");
    EXPECT_EQ(legacy.json()["code"], 401);
    // Wrong or missing API key.
    EXPECT_EQ(client.request("GET", "/auth/v1/user", {}, {{"apikey", ""}}).json()["message"], "No API key found in request");
    // A key of the publishable form that the server does not know gets Invalid API key, unlike the
    // empty key just above.
    EXPECT_EQ(client.request("GET", "/auth/v1/user", {}, {{"apikey", "sb_publishable_wrong"}}).json()["message"], "Invalid API key");
}

// The members of a JSON value with the type of each value, not the values.
pw::Json shapeOf(const pw::Json& value)
{
    // Objects and arrays recurse member by member; any other value becomes its type name. Two
    // answers therefore compare equal when keys, item order and value types match, whatever the
    // values.
    if (value.is_object() || value.is_array()) {
        pw::Json shape = value.is_object() ? pw::Json::object() : pw::Json::array();
        // Object members go in under a pointer such as /id, keeping their names; for arrays /-
        // appends, keeping item order. For example {"id":"abc","n":[1]} becomes
        // {"id":"string","n":["number"]}.
        for (const auto& [key, member] : value.items())
            shape[value.is_object() ? pw::Json::json_pointer("/" + key) : pw::Json::json_pointer("/-")] = shapeOf(member);
        return shape;
    }
    // type_name gives names such as string, number, boolean or null.
    return value.type_name();
}

TEST_F(AuthService, ASignUpOfAConfirmedAddressLooksLikeAnyNewSignUp)
{
    const pw::Json account = client.signedIn();
    // Signing up again with an address that is already confirmed must answer 200 with a user
    // shaped like a real new sign-up, so the answer does not reveal which addresses have accounts.
    const Answer decoy = client.post("/auth/v1/signup", {{"email", account["email"]}, {"password", "another-one"}});
    const Answer fresh = client.post("/auth/v1/signup", {{"email", BackendClient::uniqueEmail()}, {"password", "another-one"}});
    ASSERT_EQ(decoy.status, 200);
    ASSERT_EQ(fresh.status, 200);
    const pw::Json user = decoy.json();
    EXPECT_EQ(shapeOf(user), shapeOf(fresh.json())) << decoy.body << "\n" << fresh.body;
    // The decoy id has the version-4 UUID form, like a real id, yet differs from the existing
    // account's id.
    EXPECT_TRUE(std::regex_match(user["id"].get<std::string>(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_NE(user["id"], account["user"]["id"]);
    EXPECT_EQ(user["identities"][0]["id"], user["id"]);
    EXPECT_EQ(user["email"], account["email"]);
    // Timestamps that only a confirmed or used account would have must stay null.
    for (const char* never : {"email_confirmed_at", "confirmed_at", "last_sign_in_at", "recovery_sent_at"})
        EXPECT_TRUE(user[never].is_null()) << never;
    // created_at is new and equals confirmation_sent_at, as for a fresh sign-up, not the existing
    // account's time.
    EXPECT_NE(user["created_at"], account["user"]["created_at"]);
    EXPECT_EQ(user["created_at"], user["confirmation_sent_at"]);

    // Resend and recover for addresses that never signed up also answer 200, so neither endpoint
    // tells which addresses exist.
    EXPECT_EQ(client.post("/auth/v1/resend", {{"type", "signup"}, {"email", BackendClient::uniqueEmail()}}).status, 200);
    EXPECT_EQ(client.post("/auth/v1/recover", {{"email", BackendClient::uniqueEmail()}}).status, 200);
}

TEST_F(AuthService, AddressesInOtherScriptsSignUp)
{
    // Refusing hidden and control characters must not refuse internationalised addresses.
    std::string email = BackendClient::uniqueEmail();
    // Keeps the unique local part but puts a non-ASCII letter before it and uses a non-ASCII
    // domain, so the address stays unique while passing through the character checks.
    email = "n\u00f6" + email.substr(0, email.find('@')) + "@b\u00fccher.example";
    const Answer answer = client.post("/auth/v1/signup", {{"email", email}, {"password", "123456"}});
    EXPECT_EQ(answer.status, 200) << answer.body;
}

TEST_F(AuthService, SigningUpAgainBeforeConfirmingReplacesThePasswordAndTheLink)
{
    const std::string email = BackendClient::uniqueEmail();
    ASSERT_EQ(client.post("/auth/v1/signup", {{"email", email}, {"password", "squatter-password"}}).status, 200);
    // The first link is read before the second sign-up mails again, because confirmationPath only
    // reads the newest mail to the address.
    const std::string first = confirmationPath(email);
    QThread::msleep(2100); // the test server's interval between two e-mails to one address
    ASSERT_EQ(client.post("/auth/v1/signup", {{"email", email}, {"password", "owner-password"}}).status, 200);
    const std::string second = confirmationPath(email);
    ASSERT_NE(first, second);
    // Only the second link works, and the password that counts is the one from the sign-up whose
    // link was opened.
    EXPECT_EQ(client.request("GET", first, {}, {{"apikey", ""}}).status, 403);
    ASSERT_EQ(client.request("GET", second, {}, {{"apikey", ""}}).status, 200);
    EXPECT_EQ(errorCode(client.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "squatter-password"}})),
              "invalid_credentials");
    EXPECT_EQ(client.post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "owner-password"}}).status, 200);
}

TEST_F(AuthService, ARecoveryCodeIsVoidAfterFiveWrongTries)
{
    const std::string email = client.signedIn()["email"];
    // Each call waits out the mail interval, asks for recovery and returns the newest six-digit
    // code, or an empty string if the mail has none.
    const auto newCode = [&] {
        QThread::msleep(2100); // the test server's interval between two e-mails to one address
        EXPECT_EQ(client.post("/auth/v1/recover", {{"email", email}}).status, 200);
        std::smatch code;
        const std::string mail = BackendClient::lastMailTo(email);
        return std::regex_search(mail, code, std::regex(R"(\b(\d{6})\b)")) ? code[1].str() : std::string();
    };
    const auto verify = [&](const std::string& code) {
        return client.post("/auth/v1/verify", {{"type", "recovery"}, {"email", email}, {"token", code}});
    };
    std::string code = newCode();
    // Four wrong tries, each answered otp_expired, leave the real code working.
    for (const char* wrong : {"000001", "000002", "000003", "000004"})
        EXPECT_EQ(errorCode(verify(wrong)), "otp_expired");
    EXPECT_EQ(verify(code).status, 200) << "four wrong tries leave the code valid";

    code = newCode();
    // Five wrong tries void the code: the right code then also answers otp_expired, and only a
    // freshly mailed code works.
    for (const char* wrong : {"000001", "000002", "000003", "000004", "000005"})
        EXPECT_EQ(errorCode(verify(wrong)), "otp_expired");
    EXPECT_EQ(errorCode(verify(code)), "otp_expired") << "the fifth wrong try voids the code";
    EXPECT_EQ(verify(newCode()).status, 200);
}

TEST_F(AuthService, RateLimitsAnswer429)
{
    const std::string email = BackendClient::uniqueEmail();
    ASSERT_EQ(client.post("/auth/v1/signup", {{"email", email}, {"password", "secret1"}}).status, 200);
    // The sign-up has just sent a mail, so a resend straight after falls inside the interval
    // between mails and answers 429.
    const Answer resend = client.post("/auth/v1/resend", {{"type", "signup"}, {"email", email}});
    EXPECT_EQ(resend.status, 429);
    EXPECT_EQ(errorCode(resend), "over_email_send_rate_limit");

    const std::string other = BackendClient::uniqueEmail();
    Answer last;
    // The loop stops at the first 429 or after 21 tries, so the check passes only if the server
    // lets through at most 20 such failed sign-ins. The loop relies on a default Answer not having
    // status 429.
    for (int i = 0; i < 21 && last.status != 429; ++i)
        last = client.post("/auth/v1/token?grant_type=password", {{"email", other}, {"password", "wrong-one"}});
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(errorCode(last), "over_request_rate_limit");
}

TEST_F(AuthService, APkceConfirmationRedirectsToTheAppWithAOneTimeCodeForThatVerifier)
{
    const std::string email = BackendClient::uniqueEmail();
    // The verifier is 64 'v' characters, and the challenge below is the S256 form of exactly this
    // verifier, so the two must change together.
    const std::string verifier(64, 'v');
    // base64url(SHA-256("vvvv…")) without padding.
    const std::string challenge = "w1TpKUdYE9hUAcNSeeSRFioHDxfUxuHho_JHAfZ_vDM";
    // redirect_to is the percent-encoded app callback; with a code challenge on the sign-up,
    // confirming redirects there instead of showing a page.
    ASSERT_EQ(client.post("/auth/v1/signup?redirect_to=app.pemberwick.pemberwick%3A%2F%2Fauth-callback",
                          {{"email", email}, {"password", "secret1"}, {"code_challenge", challenge},
                           {"code_challenge_method", "s256"}})
                  .status,
              200);
    const Answer redirect = client.request("GET", confirmationPath(email), {}, {{"apikey", ""}});
    // The link answers 303 with the callback as location and a one-time code in its query.
    ASSERT_EQ(redirect.status, 303);
    const std::string location = redirect.headers.at("location");
    ASSERT_EQ(location.rfind("app.pemberwick.pemberwick://auth-callback?code=", 0), 0u) << location;
    // The code is the rest of the location after code=; the prefix check above guarantees code= is
    // present.
    const std::string code = location.substr(location.find("code=") + 5);
    // Another 64-character verifier is refused with 403, the right one gets a session, and the
    // code then answers 403 again because it is spent.
    EXPECT_EQ(client.post("/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", std::string(64, 'w')}}).status, 403);
    const Answer session = client.post("/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", verifier}});
    EXPECT_EQ(session.status, 200) << session.body;
    EXPECT_EQ(client.post("/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", verifier}}).status, 403);
}

TEST_F(AuthService, ConfirmationLinksNeverRedirectElsewhere)
{
    const std::string email = BackendClient::uniqueEmail();
    // The sign-up and the link both ask to redirect to an outside https address; the server must
    // ignore both and answer 200 with no location header.
    ASSERT_EQ(client.post("/auth/v1/signup?redirect_to=https%3A%2F%2Fevil.example%2F", {{"email", email}, {"password", "secret1"}}).status, 200);
    const Answer confirmed = client.request("GET", confirmationPath(email) + "&redirect_to=https%3A%2F%2Fevil.example%2F", {}, {{"apikey", ""}});
    EXPECT_EQ(confirmed.status, 200);
    EXPECT_EQ(confirmed.headers.count("location"), 0u);
}
