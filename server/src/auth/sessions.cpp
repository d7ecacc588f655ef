/*
 * Manages sign-in sessions stored in auth.sessions, auth.refresh_tokens and auth.users. open
 * records a session and calls issue, which stores the SHA-256 of a new random refresh token and
 * signs an access token whose claims name the user and the session. refresh spends a refresh token
 * at most once and issues the next pair. authenticate checks a bearer token's signature and expiry
 * through claims, then checks that its session row still exists. Refresh tokens are kept only as
 * hex digests, and every user answer is built by userFrom from the same column list.
 */
#include "auth/sessions.h"

#include "auth/auth_failure.h"
#include "core/common/base64.h"
#include "db/pg_connection.h"

#include <sodium.h>

#include <ctime>
#include <regex>

namespace pws {

namespace {

// Reads row 0 only; a NULL column becomes JSON null instead of an empty string.
pw::Json timeOrNull(const PgResult& result, int column)
{
    const auto value = result.value(0, column);
    return value ? pw::Json(*value) : pw::Json();
}

// Seconds since the epoch, the unit of the exp and iat claims.
long long now() { return static_cast<long long>(std::time(nullptr)); }

} // namespace

Sessions::Sessions(const Jwt& jwt, std::string issuer, int accessTokenSeconds)
    : jwt_(jwt), issuer_(std::move(issuer)), accessTokenSeconds_(accessTokenSeconds)
{
}

std::string Sessions::digest(std::string_view secret)
{
    // 64 hex characters plus the terminator; refresh compares this text with token_hash.
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

// Unpadded Base64url, so the token passes through JSON and URLs unchanged; for example, 32 bytes
// give 43 characters.
std::string Sessions::randomToken(std::size_t bytes)
{
    const pw::SecretBytes random = pw::SecretBytes::random(bytes);
    return pw::base64UrlEncodeUnpadded(random.view());
}

namespace {

// The columns of a User answer, in the order `userFrom` reads them.
#define PW_USER_COLUMNS                                                                                               \
    "id::text, email, " PW_SQL_TIME("email_confirmed_at") ", " PW_SQL_TIME("confirmation_sent_at") ", "              \
    PW_SQL_TIME("recovery_sent_at") ", " PW_SQL_TIME("last_sign_in_at") ", " PW_SQL_TIME("created_at") ", "          \
    PW_SQL_TIME("updated_at")

// Column 0 is the id and column 1 the email. Column 2 is the confirmation time, columns 3 to 5 the
// sent and sign-in times, and 6 and 7 the created and updated times. email_verified is true once
// column 2 is not null.
pw::Json userFrom(const PgResult& row)
{
    const std::string id = row.text(0, 0);
    const std::string email = row.text(0, 1);
    pw::Json identity = {{"identity_id", id},
                         {"id", id},
                         {"user_id", id},
                         {"identity_data", {{"email", email}, {"email_verified", !row.isNull(0, 2)}, {"sub", id}}},
                         {"provider", "email"},
                         {"created_at", row.text(0, 6)},
                         {"updated_at", row.text(0, 7)}};
    return {{"id", id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", email},
            {"email_confirmed_at", timeOrNull(row, 2)},
            {"confirmed_at", timeOrNull(row, 2)},
            {"confirmation_sent_at", timeOrNull(row, 3)},
            {"recovery_sent_at", timeOrNull(row, 4)},
            {"last_sign_in_at", timeOrNull(row, 5)},
            {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
            {"user_metadata", pw::Json::object()},
            {"identities", pw::Json::array({identity})},
            {"created_at", row.text(0, 6)},
            {"updated_at", row.text(0, 7)},
            {"is_anonymous", false}};
}

} // namespace

// A missing row becomes a 404 AuthFailure, not an empty answer.
pw::Json Sessions::user(PgConnection& db, const std::string& userId)
{
    const PgResult row = db.exec("select " PW_USER_COLUMNS " from auth.users where id = $1", {userId});
    if (row.rows() == 0)
        throw AuthFailure(404, "user_not_found", "User not found");
    return userFrom(row);
}

pw::Json Sessions::freshUser(PgConnection& db, const std::string& email)
{
    // The row a new sign-up would have had at this moment, built by the same statement, stored nowhere.
    return userFrom(db.exec("select " PW_USER_COLUMNS " from (select gen_random_uuid() as id, $1::text as email, "
                            "null::timestamptz as email_confirmed_at, now() as confirmation_sent_at, "
                            "null::timestamptz as recovery_sent_at, null::timestamptz as last_sign_in_at, now() as "
                            "created_at, now() as updated_at) as fresh",
                            {email}));
}

pw::Json Sessions::issue(PgConnection& db, const std::string& userId, const std::string& sessionId) const
{
    // Read before the refresh token is inserted. The session's method and time become the amr
    // claim, and the user's email the email claim.
    const PgResult session = db.exec(
        "select s.amr_method, extract(epoch from s.authenticated_at)::bigint, u.email from auth.sessions s join "
        "auth.users u on u.id = s.user_id where s.id = $1",
        {sessionId});
    const std::string refreshToken = randomToken();
    // Only the digest is stored; the plain token reaches the client once, in this answer.
    db.exec("insert into auth.refresh_tokens (token_hash, session_id) values ($1, $2)", {digest(refreshToken), sessionId});
    const long long issuedAt = now();
    // Issued at 1000 with 3600 seconds, for example, this gives exp 4600 and expires_in 3600.
    const long long expiresAt = issuedAt + accessTokenSeconds_;
    const pw::Json claims = {{"iss", issuer_},
                             {"sub", userId},
                             {"aud", "authenticated"},
                             {"exp", expiresAt},
                             {"iat", issuedAt},
                             {"email", session.text(0, 2)},
                             {"role", "authenticated"},
                             {"aal", "aal1"},
                             {"amr", {{{"method", session.text(0, 0)}, {"timestamp", session.integer(0, 1)}}}},
                             {"session_id", sessionId},
                             {"is_anonymous", false}};
    // When called from open, the user is read after open's update, so last_sign_in_at already
    // shows this sign-in.
    return {{"access_token", jwt_.sign(claims)},
            {"token_type", "bearer"},
            {"expires_in", accessTokenSeconds_},
            {"expires_at", expiresAt},
            {"refresh_token", refreshToken},
            {"user", user(db, userId)}};
}

pw::Json Sessions::open(PgConnection& db, const std::string& userId, const std::string& method) const
{
    const std::string sessionId =
        db.exec("insert into auth.sessions (user_id, amr_method) values ($1, $2) returning id::text", {userId, method})
            .text(0, 0);
    // Runs before issue, so the answer's user carries the new times.
    db.exec("update auth.users set last_sign_in_at = now(), updated_at = now() where id = $1", {userId});
    return issue(db, userId, sessionId);
}

pw::Json Sessions::refresh(PgConnection& db, const std::string& refreshToken) const
{
    const std::string hash = digest(refreshToken);
    // Marks the token spent and finds its session in one statement. A token already spent or never
    // issued matches no row, so of two presentations only one finds spent_at null.
    const PgResult spent = db.exec(
        "update auth.refresh_tokens t set spent_at = now() from auth.sessions s where t.token_hash = $1 and "
        "t.spent_at is null and s.id = t.session_id returning s.id::text, s.user_id::text",
        {hash});
    if (spent.rows() == 1) {
        // refreshed_at is updated only on a successful refresh; the failure paths below leave it
        // untouched.
        db.exec("update auth.sessions set refreshed_at = now() where id = $1", {spent.text(0, 0)});
        return issue(db, spent.text(0, 1), spent.text(0, 0));
    }
    // A token presented again was stolen or replayed: its whole session ends.
    const PgResult reused = db.exec(
        "delete from auth.sessions where id = (select session_id from auth.refresh_tokens where token_hash = $1) "
        "returning id",
        {hash});
    // Deleting the session also makes sessionExists false, so access tokens already issued for it
    // fail authenticate before their exp.
    if (reused.rows() > 0)
        throw AuthFailure(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    // No row carried this digest at all.
    throw AuthFailure(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
}

std::optional<pw::Json> Sessions::claims(const std::string& token) const
{
    auto claims = jwt_.verify(token);
    // exp must be a number later than now, and sub and session_id must be strings, so authenticate
    // can read them with get without a type error.
    if (!claims || !(*claims)["exp"].is_number() || (*claims)["exp"].get<long long>() <= now()
        || !(*claims)["sub"].is_string() || !(*claims)["session_id"].is_string())
        return std::nullopt;
    return claims;
}

bool Sessions::isUuid(const std::string& text)
{
    // The 8-4-4-4-12 hex layout, in either letter case.
    static const std::regex shape("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    return std::regex_match(text, shape);
}

bool Sessions::sessionExists(PgConnection& db, const std::string& sessionId, const std::string& userId)
{
    // By the primary key; ids that are not UUIDs match nothing.
    if (!isUuid(sessionId) || !isUuid(userId))
        return false;
    // The ::uuid casts only ever see text that isUuid accepted, so a malformed claim gives false
    // instead of a database error.
    return db.exec("select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid", {sessionId, userId})
               .rows()
        > 0;
}

bool Sessions::expired(const std::string& token) const
{
    const auto claims = jwt_.verify(token);
    // A token that fails verification or has no numeric exp gives false, so this tells an outdated
    // but genuine token apart from a forged one.
    return claims && claims->contains("exp") && (*claims)["exp"].is_number() && (*claims)["exp"].get<long long>() <= now();
}

Caller Sessions::authenticate(PgConnection& db, const std::string& authorization) const
{
    static const std::string bearer = "Bearer ";
    // The header must be "Bearer " followed by at least one character. "Bearer " alone, or "bearer
    // x", gives 401.
    if (authorization.size() <= bearer.size() || authorization.compare(0, bearer.size(), bearer) != 0)
        throw AuthFailure(401, "no_authorization", "This endpoint requires a Bearer token");
    auto valid = claims(authorization.substr(bearer.size()));
    if (!valid)
        throw AuthFailure(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, or token is expired");
    // claims has already checked that sub and session_id are strings, so these reads cannot fail
    // on type.
    Caller caller{(*valid)["sub"].get<std::string>(), (*valid)["session_id"].get<std::string>(), *valid};
    // A valid signature and an unexpired exp are not enough: a session deleted, for example by
    // refresh-token reuse, refuses its tokens here.
    if (!sessionExists(db, caller.sessionId, caller.userId))
        throw AuthFailure(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    return caller;
}

} // namespace pws
