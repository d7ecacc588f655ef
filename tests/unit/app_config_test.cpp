/*
 * Checks AppConfig's rules for the backend address and publishable key, the endpoints and
 * session-storage key it derives, and how it recognises the app's sign-up callback link. Case
 * tables pair each input with its expected answer and print the input on failure. A rejected
 * address surfaces as a FormatError with code backend_address, while an empty address means no
 * backend at all.
 */
#include "core/common/errors.h"
#include "core/config/app_config.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace pw;

namespace {
// A key of the expected shape; the tests alter it only to make it malformed.
const QString key = QStringLiteral("sb_publishable_abcdefghijklmnopqrstuvwxyz01234");
}

TEST(AppConfig, RecognisesOnlyTheExactSignupCallback)
{
    struct Case {
        const char* link;
        bool callback;
    };
    // Accepted: the auth-callback host, an empty or single-slash path, and a non-empty code
    // anywhere in the query. Any other scheme, host or path, or a missing or empty code, fails.
    const Case cases[] = {
        {"app.pemberwick.pemberwick://auth-callback?code=abc", true},
        {"app.pemberwick.pemberwick://auth-callback?state=1&code=abc", true},
        {"app.pemberwick.pemberwick://auth-callback/?code=abc", true},
        {"app.pemberwick.pemberwick://auth-callback?code=", false},
        {"app.pemberwick.pemberwick://auth-callback", false},
        {"app.pemberwick.pemberwick://auth-callback/x?code=abc", false},
        {"app.pemberwick.pemberwick://other?code=abc", false},
        {"https://auth-callback?code=abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppConfig::isSignupCallback(QUrl(QString::fromLatin1(c.link))), c.callback) << c.link;
}

TEST(AppConfig, AcceptsHttpsAndLoopbackOnly)
{
    struct Case {
        const char* address;
        bool accepted;
    };
    // Plain http is allowed only for loopback hosts, including any 127.x address and ::1. https
    // needs a host and may not carry user info or a query.
    const Case cases[] = {
        {"https://example.org", true},     {"https://example.org/base/", true}, {"http://127.0.0.1:54321", true},
        {"http://localhost:54321", true},  {"http://[::1]:54321", true},       {"http://127.8.0.1", true},
        {"http://example.org", false},     {"http://10.0.0.1:54321", false},   {"ftp://example.org", false},
        {"https://", false},               {"example.org", false},             {"https://u:p@example.org", false},
        {"https://example.org?x=1", false},
    };
    for (const auto& c : cases) {
        bool accepted = true;
        try {
            // Construction is the check: a rejected address throws rather than returning a flag.
            AppConfig(QString::fromLatin1(c.address), key);
        } catch (const FormatError& e) {
            EXPECT_EQ(e.code(), "backend_address") << c.address;
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.address;
    }
}

TEST(AppConfig, EndpointsAndSessionKeyDeriveFromTheBaseAddress)
{
    const AppConfig config(QStringLiteral("https://example.org/"), key);
    EXPECT_TRUE(config.hasBackend());
    // The trailing slash is dropped, and every endpoint is built from this normalized base.
    EXPECT_EQ(config.baseAddress(), QStringLiteral("https://example.org"));
    EXPECT_EQ(config.authUrl().toString(), QStringLiteral("https://example.org/auth/v1"));
    EXPECT_EQ(config.restUrl().toString(), QStringLiteral("https://example.org/rest/v1"));
    // Realtime swaps the scheme: https becomes wss, and http becomes ws.
    EXPECT_EQ(config.realtimeUrl().toString(), QStringLiteral("wss://example.org/realtime/v1"));
    EXPECT_EQ(AppConfig(QStringLiteral("http://127.0.0.1:54321"), key).realtimeUrl().toString(),
              QStringLiteral("ws://127.0.0.1:54321/realtime/v1"));

    // printf 'https://example.org' | sha256sum → URL-safe Base64 with padding.
    EXPECT_EQ(config.sessionStorageKey(), QStringLiteral("pemberwick.session.UNepBeMEa4hjg2LMNKMaGuU0dmylXjqjl5Ue_mU7Bis="));
    // A different base gives a different key, so sessions for two backends never share a slot.
    EXPECT_NE(AppConfig(QStringLiteral("https://example.com"), key).sessionStorageKey(), config.sessionStorageKey());
}

TEST(AppConfig, NoAddressMeansLocalModeAndABackendNeedsAWellFormedKey)
{
    EXPECT_FALSE(AppConfig(QString(), QString()).hasBackend());
    // A key that is too short, or has one character outside the allowed set, is refused.
    EXPECT_THROW(AppConfig(QStringLiteral("https://example.org"), QStringLiteral("sb_publishable_short")), FormatError);
    EXPECT_THROW(AppConfig(QStringLiteral("https://example.org"), QString(key).replace(20, 1, u'!')), FormatError);
}

TEST(AppConfig, TheEnvironmentOverridesTheBuildsValues)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PEMBERWICK_BACKEND_URL"), QStringLiteral("http://127.0.0.1:54321"));
    environment.insert(QStringLiteral("PEMBERWICK_PUBLISHABLE_KEY"), key);
    const AppConfig config = AppConfig::fromEnvironment(environment);
    EXPECT_EQ(config.baseAddress(), QStringLiteral("http://127.0.0.1:54321"));
    EXPECT_EQ(config.publishableKey(), key);
    environment.insert(QStringLiteral("PEMBERWICK_BACKEND_URL"), QStringLiteral("http://example.org"));
    // Environment values go through the same checks: plain http to a non-loopback host throws.
    EXPECT_THROW(AppConfig::fromEnvironment(environment), FormatError);
}
