#pragma once

#include "core/common/json.h"
#include "core/security/secret_bytes.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>

namespace pw {

// A signed-in session of the auth service. The tokens are credentials, so they live in secret buffers.
struct AuthSession {
    SecretBytes accessToken;
    SecretBytes refreshToken;
    qint64 expiresAt = 0; // Unix seconds by this device's clock
    Json user;

    std::string userId() const;
    std::string email() const;

    // The auth service's session answer. The expiry is counted from `now` by "expires_in", so a device clock that
    // is off does not make a fresh token look expired. Nothing when the answer lacks a token or a user id.
    static std::optional<AuthSession> fromAnswer(Json answer, const QDateTime& now);

    // The stored form below; nothing for text that is not a usable session.
    static std::optional<AuthSession> fromText(std::string_view text);
    // {"access_token", "token_type", "expires_at", "refresh_token", "user"}
    SecretBytes toText() const;
};

} // namespace pw
