#include "core/backend/auth_session.h"

#include "core/common/errors.h"
#include "core/common/json_integer.h"

#include <sodium.h>

#include <algorithm>

namespace pw {

namespace {

void wipe(std::string& text) { sodium_memzero(text.data(), text.size()); }

// Moves a non-empty token text out of `answer` into a secret buffer and wipes the JSON copy.
std::optional<SecretBytes> takeToken(Json& answer, const char* name)
{
    const auto found = answer.find(name);
    if (found == answer.end() || !found->is_string())
        return std::nullopt;
    std::string& text = found->get_ref<std::string&>();
    if (text.empty())
        return std::nullopt;
    SecretBytes token = SecretBytes::copyOf(text);
    wipe(text);
    return token;
}

std::optional<AuthSession> fromParts(Json& answer, std::optional<qint64> expiresAt)
{
    auto access = takeToken(answer, "access_token");
    auto refresh = takeToken(answer, "refresh_token");
    const auto user = answer.find("user");
    if (!access || !refresh || !expiresAt || user == answer.end() || !user->is_object())
        return std::nullopt;
    const auto id = user->find("id");
    if (id == user->end() || !id->is_string() || id->get_ref<const std::string&>().empty())
        return std::nullopt;
    AuthSession session;
    session.accessToken = std::move(*access);
    session.refreshToken = std::move(*refresh);
    session.expiresAt = *expiresAt;
    session.user = std::move(*user);
    return session;
}

// Seconds beyond the year 9999 are no time a session can mean.
constexpr qint64 latestSecond = 253402300799;

// A whole number of seconds in [0, latest]; anything else (a fraction, 1e300, a huge integer) is nothing.
std::optional<qint64> secondsMember(const Json& object, const char* name, qint64 latest = latestSecond)
{
    const auto found = object.find(name);
    if (found == object.end())
        return std::nullopt;
    return integerIn(*found, 0, latest);
}

} // namespace

std::string AuthSession::userId() const { return std::string(textMember(user, "id")); }

std::string AuthSession::email() const { return std::string(textMember(user, "email")); }

std::optional<AuthSession> AuthSession::fromAnswer(Json answer, const QDateTime& now)
{
    if (!answer.is_object())
        return std::nullopt;
    std::optional<qint64> expiresAt;
    if (answer.contains("expires_in")) {
        // Present but out of range (or ending after what the stored form holds) is a malformed answer, not a
        // reason to trust "expires_at" instead.
        const qint64 nowSeconds = now.toSecsSinceEpoch();
        const auto expiresIn = secondsMember(answer, "expires_in", std::max<qint64>(0, latestSecond - nowSeconds));
        if (!expiresIn)
            return std::nullopt;
        if (*expiresIn > 0)
            expiresAt = nowSeconds + *expiresIn;
    }
    if (!expiresAt)
        expiresAt = secondsMember(answer, "expires_at");
    return fromParts(answer, expiresAt);
}

std::optional<AuthSession> AuthSession::fromText(std::string_view text)
{
    Json stored;
    try {
        stored = parseJson(text);
    } catch (const FormatError&) {
        return std::nullopt;
    }
    if (!stored.is_object())
        return std::nullopt;
    const std::optional<qint64> expiresAt = secondsMember(stored, "expires_at");
    return fromParts(stored, expiresAt);
}

SecretBytes AuthSession::toText() const
{
    Json stored = Json::object();
    stored["access_token"] = std::string(accessToken.text());
    stored["token_type"] = "bearer";
    stored["expires_at"] = expiresAt;
    stored["refresh_token"] = std::string(refreshToken.text());
    stored["user"] = user;
    std::string text = compactJson(stored);
    SecretBytes out = SecretBytes::copyOf(text);
    wipe(text);
    wipe(stored["access_token"].get_ref<std::string&>());
    wipe(stored["refresh_token"].get_ref<std::string&>());
    return out;
}

} // namespace pw
