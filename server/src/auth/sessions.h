#pragma once

#include "auth/jwt.h"
#include "core/common/json.h"

#include <optional>
#include <string>

namespace pws {

class PgConnection;

// Who a valid access token speaks for.
struct Caller {
    std::string userId;
    std::string sessionId;
    pw::Json claims;
};

// Sessions, their access and refresh tokens, and the User objects the auth service answers with.
class Sessions {
public:
    Sessions(const Jwt& jwt, std::string issuer, int accessTokenSeconds);

    // A new session for the user (amr "password" or "otp"), with its first tokens.
    pw::Json open(PgConnection& db, const std::string& userId, const std::string& method) const;
    // Spends the refresh token and answers the session with new tokens. A spent token ends its session.
    pw::Json refresh(PgConnection& db, const std::string& refreshToken) const;
    // The caller of a bearer token; AuthFailure no_authorization, bad_jwt or session_not_found otherwise.
    Caller authenticate(PgConnection& db, const std::string& authorization) const;
    // Without the database: the claims of a valid, unexpired token (realtime and remote procedures check the
    // session themselves).
    std::optional<pw::Json> claims(const std::string& token) const;
    // A token with a valid signature whose time is up.
    bool expired(const std::string& token) const;

    static pw::Json user(PgConnection& db, const std::string& userId);
    // A User answer for a sign-up of `email` that was not stored: a new random id, the times of now, nothing
    // confirmed.
    static pw::Json freshUser(PgConnection& db, const std::string& email);
    static bool sessionExists(PgConnection& db, const std::string& sessionId, const std::string& userId);
    static bool isUuid(const std::string& text);
    static std::string digest(std::string_view secret);
    static std::string randomToken(std::size_t bytes = 32);

private:
    pw::Json issue(PgConnection& db, const std::string& userId, const std::string& sessionId) const;

    const Jwt& jwt_;
    std::string issuer_;
    int accessTokenSeconds_;
};

// "YYYY-MM-DDTHH:MM:SS.mmmZ" of a timestamptz column, for SQL statements.
#define PW_SQL_TIME(column) "to_char(" column " at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"

} // namespace pws
