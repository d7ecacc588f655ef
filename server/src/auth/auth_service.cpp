/*
 * Implements the auth endpoints: sign-up with e-mail confirmation, sign-in by password, refresh
 * token or proof-key code, resending confirmation, recovery by a six-digit code, reading and
 * updating the current user, and sign-out. handle routes by method and path. Each operation parses
 * the JSON body, validates it, checks rate limits in the database, then does its work through the
 * pool, mostly in one transaction committed only at the end. One-time codes live in
 * auth.one_time_codes by purpose, stored as digests and deleted when used. Password hashing and
 * verifying are awaited between database steps, and failures are thrown as AuthFailure with a
 * status and code.
 */
#include "auth/auth_service.h"

#include "auth/auth_failure.h"
#include "auth/email_address.h"
#include "auth/passwords.h"
#include "config.h"
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "db/pg_pool.h"

#include <sodium.h>


namespace pws {

namespace {

// Redirect targets with this prefix go back to the app; see allowedRedirect.
constexpr const char* appCallbackScheme = "app.pemberwick.pemberwick:";
// Recovery codes whose attempts count reaches this number after a wrong try are deleted by
// verifyCode.
constexpr int recoveryCodeTries = 5;

// An empty body counts as {}; text that fails to parse, or parses to anything but an object, is a
// 400 bad_json.
pw::Json body(const HttpRequest& request)
{
    try {
        pw::Json value = pw::parseJson(request.body.empty() ? std::string_view("{}") : std::string_view(request.body));
        if (value.is_object())
            return value;
    } catch (const pw::FormatError&) {
        throw AuthFailure(400, "bad_json", "Could not parse request body as JSON");
    }
    throw AuthFailure(400, "bad_json", "The request body must be a JSON object");
}

// Absent and JSON null both give an empty string, so callers cannot tell missing from empty; a
// non-string value is a 400.
std::string text(const pw::Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    if (!found->is_string())
        throw AuthFailure(400, "validation_failed", std::string(key) + " must be a text");
    return found->get<std::string>();
}

// Lower-cases byte by byte, so only ASCII letters change; the lookups compare this result with
// lower(email).
std::string normalEmail(const pw::Json& object)
{
    std::string email = text(object, "email");
    for (char& c : email)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!acceptableEmail(email))
        throw AuthFailure(400, "validation_failed", "Unable to validate email address: invalid format");
    return email;
}

// Lengths are in bytes, not characters: 5 bytes is a 422 weak_password, 1025 bytes a 400
// validation_failed.
void checkPassword(const std::string& password)
{
    if (password.size() < 6)
        throw AuthFailure(422, "weak_password", "Password should be at least 6 characters.");
    if (password.size() > 1024)
        throw AuthFailure(400, "validation_failed", "Password is too long.");
}

// randombytes_uniform(900000) yields 0..899999, so the code runs from 100000 to 999999 and always
// has six digits.
std::string sixDigits()
{
    return std::to_string(100000 + randombytes_uniform(900000));
}

// Computes the S256 challenge for a verifier: SHA-256, then base64url without padding. The pkce
// grant compares it with the challenge stored at sign-up.
std::string challengeOf(const std::string& verifier)
{
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return pw::base64UrlEncodeUnpadded(pw::ByteView(hash, sizeof hash));
}

// Keeps letters, digits and -_.~ and percent-encodes every other byte in upper-case hex, so "a b/"
// becomes "a%20b%2F".
std::string urlEncode(const std::string& value)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

// decoyHash_ gives a sign-in for an unknown address a real hash to verify against; see token.
AuthService::AuthService(const Config& config, PgPool& pool, const Sessions& sessions, Mailer& mailer,
                         PasswordHasher& hasher)
    : config_(config), pool_(pool), sessions_(sessions), mailer_(mailer), hasher_(hasher),
      decoyHash_(hashPassword("decoy password that matches nothing"))
{
}

// A method and path pair not listed here throws a 404. Operations with nothing to return answer
// 200 with {}, and logout answers 204 with an empty body.
boost::asio::awaitable<HttpResponse> AuthService::handle(const HttpRequest& request, std::string path)
{
    const auto ok = [](const pw::Json& value) { return HttpResponse::json(200, pw::compactJson(value)); };
    if (request.method == "POST" && path == "/signup") {
        const pw::Json user = co_await signUp(request);
        co_return ok(user);
    }
    if (request.method == "POST" && path == "/token") {
        const pw::Json session = co_await token(request);
        co_return ok(session);
    }
    if (request.method == "POST" && path == "/resend") {
        resend(request);
        co_return ok(pw::Json::object());
    }
    if (request.method == "POST" && path == "/recover") {
        recover(request);
        co_return ok(pw::Json::object());
    }
    if (request.method == "POST" && path == "/verify")
        co_return ok(verifyCode(request));
    if (request.method == "GET" && path == "/verify")
        co_return confirmLink(request);
    if (request.method == "GET" && path == "/user")
        co_return ok(currentUser(request));
    if (request.method == "PUT" && path == "/user") {
        const pw::Json user = co_await updateUser(request);
        co_return ok(user);
    }
    if (request.method == "POST" && path == "/logout") {
        signOut(request);
        HttpResponse done;
        done.status = 204;
        co_return done;
    }
    throw AuthFailure(404, "not_found", "Not found");
}

// Checks two limits through auth.take_rate_limit, each with a five-minute interval: first the
// caller's address for this action, then the e-mail for this action. The first false answer throws
// 429.
void AuthService::limitRequests(PgConnection& db, const std::string& action, const std::string& peer,
                                const std::string& email)
{
    const std::pair<std::string, int> limits[] = {{"address:" + action + ":" + peer, config_.requestsPerAddress},
                                                  {"account:" + action + ":" + email, config_.requestsPerWindow}};
    for (const auto& [key, limit] : limits) {
        const bool allowed = db.exec("select auth.take_rate_limit($1, interval '5 minutes', $2)",
                                     {key, std::to_string(limit)})
                                 .boolean(0, 0);
        if (!allowed)
            throw AuthFailure(429, "over_request_rate_limit", "Request rate limit reached");
    }
}

// The per-address check allows 1 per emailIntervalSeconds; the shared 'email:quota' check allows
// emailsPerHour per hour and is only asked when the first passes. Either refusal throws 429 before
// anything is sent.
void AuthService::sendLimited(PgConnection& db, const std::string& email, const Email& message)
{
    const bool perAddress = db.exec("select auth.take_rate_limit($1, make_interval(secs => $2), 1)",
                                    {"email:" + email, std::to_string(config_.emailIntervalSeconds)})
                                .boolean(0, 0);
    const bool quota = perAddress
        && db.exec("select auth.take_rate_limit('email:quota', interval '1 hour', $1)",
                   {std::to_string(config_.emailsPerHour)})
               .boolean(0, 0);
    if (!perAddress || !quota)
        throw AuthFailure(429, "over_email_send_rate_limit", "Email rate limit exceeded");
    mailer_.send(message);
}

std::string AuthService::allowedRedirect(const std::string& target) const
{
    // Only the app itself or this service's own pages: a confirmation link never sends anyone elsewhere.
    if (target.rfind(appCallbackScheme, 0) == 0 || target.rfind(config_.publicUrl + "/", 0) == 0)
        return target;
    // The prefix tests use rfind at position 0. publicUrl is followed by "/" here, so a target
    // that only begins with the same text, such as publicUrl + ".other", is refused.
    return {};
}

// Replaces any earlier confirmation code of the user, so only the newest link works. The table
// keeps only the token's digest, while the raw token goes into the mail. An empty redirect or
// challenge is stored as null. A send refusal from sendLimited is thrown inside the caller's
// transaction.
void AuthService::sendConfirmation(PgConnection& db, const std::string& userId, const std::string& email,
                                   const std::string& redirectTo, const std::string& codeChallenge)
{
    const std::string token = Sessions::randomToken();
    db.exec("delete from auth.one_time_codes where user_id = $1 and purpose = 'confirmation'", {userId});
    db.exec("insert into auth.one_time_codes (user_id, purpose, code_hash, code_challenge, redirect_to, expires_at) "
            "values ($1, 'confirmation', $2, nullif($3, ''), nullif($4, ''), now() + interval '24 hours')",
            {userId, Sessions::digest(token), codeChallenge, redirectTo});
    db.exec("update auth.users set confirmation_sent_at = now(), updated_at = now() where id = $1", {userId});
    // Points at this service's GET /verify route, which confirmLink serves, with the raw token and
    // type=signup.
    std::string link = config_.publicUrl + "/auth/v1/verify?token=" + token + "&type=signup";
    if (!redirectTo.empty())
        link += "&redirect_to=" + urlEncode(redirectTo);
    sendLimited(db, email,
                {email, "Confirm your Pemberwick account",
                 "Welcome to Pemberwick.\n\nConfirm your e-mail address by opening this link (valid for 24 hours):\n\n"
                     + link + "\n\nIf you did not sign up, ignore this message.\n"});
}

// All input checks run before any database work or hashing.
boost::asio::awaitable<pw::Json> AuthService::signUp(const HttpRequest& request)
{
    const pw::Json data = body(request);
    const std::string email = normalEmail(data);
    const std::string password = text(data, "password");
    checkPassword(password);
    std::string challenge = text(data, "code_challenge");
    // Without a challenge, the method field is not checked at all.
    if (!challenge.empty() && text(data, "code_challenge_method") != "s256")
        throw AuthFailure(400, "validation_failed", "code_challenge_method must be s256");
    const auto redirect = request.query.find("redirect_to");
    // A redirect_to that is not allowed becomes empty instead of failing the request.
    const std::string redirectTo = allowedRedirect(redirect == request.query.end() ? "" : redirect->second);
    // Limits first: a refused request must not cost a password hash.
    pool_.with([&](PgConnection& db) { limitRequests(db, "signup", request.peer, email); });
    const std::string hash = co_await hasher_.hash(password);

    co_return pool_.with([&](PgConnection& db) -> pw::Json {
        PgTransaction transaction(db);
        // for update locks an existing row for this address until the transaction ends, so two
        // sign-ups for a known address run one after the other.
        const PgResult existing = db.exec(
            "select id::text, email_confirmed_at is not null from auth.users where lower(email) = $1 for update", {email});
        if (existing.rows() > 0) {
            const std::string userId = existing.text(0, 0);
            if (existing.boolean(0, 1)) {
                if (config_.autoConfirm)
                    throw AuthFailure(422, "user_already_exists", "User already registered");
                // Nothing of the real account: the answer looks like any new sign-up's.
                pw::Json decoy = Sessions::freshUser(db, email);
                transaction.commit();
                return decoy;
            }
            // Whoever confirms the address gets the password given last, never one set by somebody earlier.
            db.exec("update auth.users set password_hash = $2, updated_at = now() where id = $1", {userId, hash});
            sendConfirmation(db, userId, email, redirectTo, challenge);
            pw::Json user = Sessions::user(db, userId);
            transaction.commit();
            return user;
        }
        // With autoConfirm the account starts confirmed and the answer is a session; otherwise
        // email_confirmed_at stays null and a link is mailed.
        const std::string userId =
            db.exec("insert into auth.users (email, password_hash, email_confirmed_at) values ($1, $2, case when $3 "
                    "then now() end) returning id::text",
                    {email, hash, config_.autoConfirm ? "true" : "false"})
                .text(0, 0);
        if (config_.autoConfirm) {
            pw::Json session = sessions_.open(db, userId, "password");
            transaction.commit();
            return session;
        }
        sendConfirmation(db, userId, email, redirectTo, challenge);
        pw::Json user = Sessions::user(db, userId);
        transaction.commit();
        return user;
    });
}

boost::asio::awaitable<pw::Json> AuthService::token(const HttpRequest& request)
{
    // The grant comes from the query string, while its fields come from the JSON body.
    const auto grant = request.query.find("grant_type");
    const std::string grantType = grant == request.query.end() ? "" : grant->second;
    const pw::Json data = body(request);
    if (grantType == "password") {
        const std::string email = normalEmail(data);
        const std::string password = text(data, "password");
        // The rate limit and the lookup finish before the awaited verify.
        const auto account = pool_.with([&](PgConnection& db) {
            limitRequests(db, "signin", request.peer, email);
            return db.exec("select id::text, password_hash, email_confirmed_at is not null from auth.users where "
                           "lower(email) = $1",
                           {email});
        });
        const bool known = account.rows() > 0;
        // An unknown address verifies against decoyHash_, and "&& known" makes it fail anyway.
        // Both cases cost one verify and give the same invalid_credentials answer.
        const std::string hash = known ? account.text(0, 1) : decoyHash_;
        const bool matches = co_await hasher_.verify(hash, password) && known;
        if (!matches)
            throw AuthFailure(400, "invalid_credentials", "Invalid login credentials");
        // Checked only after the password matched, so email_not_confirmed is never given without
        // the right password.
        if (!account.boolean(0, 2))
            throw AuthFailure(400, "email_not_confirmed", "Email not confirmed");
        co_return pool_.with([&](PgConnection& db) {
            PgTransaction transaction(db);
            pw::Json session = sessions_.open(db, account.text(0, 0), "password");
            transaction.commit();
            return session;
        });
    }
    if (grantType == "refresh_token") {
        const std::string refreshToken = text(data, "refresh_token");
        if (refreshToken.empty())
            throw AuthFailure(400, "validation_failed", "refresh_token is required");
        co_return pool_.with([&](PgConnection& db) {
            PgTransaction transaction(db);
            try {
                // Any AuthFailure rolls back, except refresh_token_already_used, whose changes are
                // committed before the rethrow.
                pw::Json session = sessions_.refresh(db, refreshToken);
                transaction.commit();
                return session;
            } catch (const AuthFailure& failure) {
                if (failure.code() == "refresh_token_already_used")
                    transaction.commit(); // the ended session stays ended
                throw;
            }
        });
    }
    if (grantType == "pkce") {
        const std::string code = text(data, "auth_code");
        const std::string verifier = text(data, "code_verifier");
        co_return pool_.with([&](PgConnection& db) {
            PgTransaction transaction(db);
            // Deleting with returning finds and consumes the code in one statement; an unknown,
            // expired or other-purpose code matches no row.
            const PgResult found = db.exec(
                "delete from auth.one_time_codes where code_hash = $1 and purpose = 'pkce' and expires_at > now() "
                "returning user_id::text, code_challenge",
                {Sessions::digest(code)});
            // A verifier outside 43..128 bytes, or one whose challenge differs, gets the same 403
            // as a missing code.
            if (found.rows() == 0 || verifier.size() < 43 || verifier.size() > 128
                || challengeOf(verifier) != found.text(0, 1))
                throw AuthFailure(403, "otp_expired", "Code is invalid or has expired");
            pw::Json session = sessions_.open(db, found.text(0, 0), "otp");
            transaction.commit();
            return session;
        });
    }
    // A missing or unknown grant_type ends here.
    throw AuthFailure(400, "validation_failed", "unsupported grant_type");
}

// Answers the same for unknown, confirmed and unconfirmed addresses. Only an unconfirmed account
// gets a new link, reusing the redirect and challenge of its earlier code so the new link leads to
// the same place.
void AuthService::resend(const HttpRequest& request)
{
    const pw::Json data = body(request);
    if (text(data, "type") != "signup")
        throw AuthFailure(400, "validation_failed", "type must be signup");
    const std::string email = normalEmail(data);
    pool_.with([&](PgConnection& db) {
        limitRequests(db, "resend", request.peer, email);
        PgTransaction transaction(db);
        const PgResult user =
            db.exec("select id::text from auth.users where lower(email) = $1 and email_confirmed_at is null", {email});
        if (user.rows() > 0) {
            const PgResult earlier = db.exec(
                "select coalesce(redirect_to, ''), coalesce(code_challenge, '') from auth.one_time_codes where user_id "
                "= $1 and purpose = 'confirmation'",
                {user.text(0, 0)});
            // With no earlier code both values are empty, which sendConfirmation stores as null.
            sendConfirmation(db, user.text(0, 0), email, earlier.rows() ? earlier.text(0, 0) : "",
                             earlier.rows() ? earlier.text(0, 1) : "");
        }
        transaction.commit();
    });
}

// Any known account, confirmed or not, gets a new code that replaces the previous one, while an
// unknown address gets the same empty answer.
void AuthService::recover(const HttpRequest& request)
{
    const std::string email = normalEmail(body(request));
    pool_.with([&](PgConnection& db) {
        limitRequests(db, "recover", request.peer, email);
        PgTransaction transaction(db);
        const PgResult user = db.exec("select id::text from auth.users where lower(email) = $1", {email});
        if (user.rows() > 0) {
            const std::string userId = user.text(0, 0);
            const std::string code = sixDigits();
            db.exec("delete from auth.one_time_codes where user_id = $1 and purpose = 'recovery'", {userId});
            db.exec("insert into auth.one_time_codes (user_id, purpose, code_hash, expires_at) values ($1, 'recovery', "
                    "$2, now() + interval '1 hour')",
                    {userId, Sessions::digest(userId + ":" + code)});
            db.exec("update auth.users set recovery_sent_at = now(), updated_at = now() where id = $1", {userId});
            sendLimited(db, email,
                        {email, "Your Pemberwick recovery code",
                         "Your code to set a new Pemberwick password is:\n\n    " + code
                             + "\n\nIt is valid for one hour. If you did not ask for it, ignore this message.\n"});
        }
        transaction.commit();
    });
}

pw::Json AuthService::verifyCode(const HttpRequest& request)
{
    const pw::Json data = body(request);
    if (text(data, "type") != "recovery")
        throw AuthFailure(400, "validation_failed", "type must be recovery");
    const std::string email = normalEmail(data);
    const std::string code = text(data, "token");
    return pool_.with([&](PgConnection& db) {
        limitRequests(db, "verify", request.peer, email);
        PgTransaction transaction(db);
        // Matches only when this SQL digest of "userId:code" equals what Sessions::digest stored
        // in recover. Deleting with returning both finds and consumes the code.
        const PgResult found = db.exec(
            "delete from auth.one_time_codes c using auth.users u where u.id = c.user_id and lower(u.email) = $1 and "
            "c.purpose = 'recovery' and c.expires_at > now() and c.code_hash = encode(sha256(convert_to(u.id::text || "
            "':' || $2, 'UTF8')), 'hex') returning u.id::text",
            {email, code});
        if (found.rows() == 0) {
            // A wrong try counts against the code: after the last one it is void and a new one must be asked for.
            db.exec("update auth.one_time_codes c set attempts = c.attempts + 1 from auth.users u where u.id = "
                    "c.user_id and lower(u.email) = $1 and c.purpose = 'recovery'",
                    {email});
            db.exec("delete from auth.one_time_codes c using auth.users u where u.id = c.user_id and lower(u.email) = "
                    "$1 and c.purpose = 'recovery' and c.attempts >= $2",
                    {email, std::to_string(recoveryCodeTries)});
            transaction.commit(); // the attempt counted
            throw AuthFailure(403, "otp_expired", "Token has expired or is invalid");
        }
        // The code proves the address, so an unconfirmed account is confirmed by it.
        db.exec("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) where id = $1",
                {found.text(0, 0)});
        // Opened with method "otp", as a pkce exchange is.
        pw::Json session = sessions_.open(db, found.text(0, 0), "otp");
        transaction.commit();
        return session;
    });
}

HttpResponse AuthService::confirmLink(const HttpRequest& request)
{
    const auto token = request.query.find("token");
    const auto type = request.query.find("type");
    // A missing token, a missing type or a type other than signup gives the same 403 as an unknown
    // token.
    if (token == request.query.end() || type == request.query.end() || type->second != "signup")
        throw AuthFailure(403, "otp_expired", "Email link is invalid or has expired");
    const auto redirect = request.query.find("redirect_to");
    return pool_.with([&](PgConnection& db) {
        PgTransaction transaction(db);
        // Consumes the confirmation code; an unknown or expired token matches no row.
        const PgResult found = db.exec(
            "delete from auth.one_time_codes where code_hash = $1 and purpose = 'confirmation' and expires_at > now() "
            "returning user_id::text, coalesce(code_challenge, ''), coalesce(redirect_to, '')",
            {Sessions::digest(token->second)});
        if (found.rows() == 0)
            throw AuthFailure(403, "otp_expired", "Email link is invalid or has expired");
        const std::string userId = found.text(0, 0);
        db.exec("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
                "where id = $1",
                {userId});
        // Targets are tried in order: an allowed redirect_to in this request, then the one stored
        // with the code, then siteUrl for a proof-key sign-up. With none left, a plain HTML page
        // answers.
        std::string target = allowedRedirect(redirect == request.query.end() ? "" : redirect->second);
        if (target.empty())
            target = found.text(0, 2);
        if (target.empty() && !found.text(0, 1).empty())
            target = config_.siteUrl; // the app signed up (a proof-key sign-up): the code goes back to it
        HttpResponse response;
        if (target.empty()) {
            response.status = 200;
            response.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
            response.body = "<!doctype html><meta charset=utf-8><title>Pemberwick</title>"
                            "<p>Email confirmed. You can return to the app.</p>";
        } else {
            // A proof-key sign-up gets a fresh ten-minute pkce code carrying the same challenge,
            // so only the holder of the sign-up's verifier can trade it for a session at the pkce
            // grant.
            if (!found.text(0, 1).empty()) {
                const std::string authCode = Sessions::randomToken();
                db.exec("insert into auth.one_time_codes (user_id, purpose, code_hash, code_challenge, expires_at) "
                        "values ($1, 'pkce', $2, $3, now() + interval '10 minutes')",
                        {userId, Sessions::digest(authCode), found.text(0, 1)});
                // A target without "?" gets "?code=", one with it gets "&code=": "x" becomes
                // "x?code=T", "x?a=1" becomes "x?a=1&code=T".
                target += (target.find('?') == std::string::npos ? "?code=" : "&code=") + authCode;
            }
            // 303 makes the client follow with a GET to the Location target.
            response.status = 303;
            response.headers.emplace_back("Location", target);
        }
        transaction.commit();
        return response;
    });
}

pw::Json AuthService::currentUser(const HttpRequest& request)
{
    return pool_.with([&](PgConnection& db) {
        // Throws from authenticate when the authorization header does not identify a session; see
        // Sessions.
        const Caller caller = sessions_.authenticate(db, request.header("authorization"));
        return Sessions::user(db, caller.userId);
    });
}

// An empty or missing password changes nothing and returns the user as is.
boost::asio::awaitable<pw::Json> AuthService::updateUser(const HttpRequest& request)
{
    const pw::Json data = body(request);
    const std::string password = text(data, "password");
    const Caller caller =
        pool_.with([&](PgConnection& db) { return sessions_.authenticate(db, request.header("authorization")); });
    if (password.empty())
        co_return pool_.with([&](PgConnection& db) { return Sessions::user(db, caller.userId); });
    checkPassword(password);
    const std::string current =
        pool_.with([&](PgConnection& db) {
            return db.exec("select password_hash from auth.users where id = $1", {caller.userId});
        }).text(0, 0);
    // Verifying the new password against the stored hash shows whether it equals the current one;
    // equal gives a 422.
    if (co_await hasher_.verify(current, password))
        throw AuthFailure(422, "same_password", "New password should be different from the old password.");
    const std::string hash = co_await hasher_.hash(password);
    co_return pool_.with([&](PgConnection& db) {
        PgTransaction transaction(db);
        db.exec("update auth.users set password_hash = $2, updated_at = now() where id = $1", {caller.userId, hash});
        // Every other session of the user ends, while the caller's own session stays valid.
        db.exec("delete from auth.sessions where user_id = $1 and id <> $2::uuid", {caller.userId, caller.sessionId});
        pw::Json user = Sessions::user(db, caller.userId);
        transaction.commit();
        return user;
    });
}

void AuthService::signOut(const HttpRequest& request)
{
    const auto found = request.query.find("scope");
    // Without a scope every session of the user ends; "local" ends only the caller's, and "others"
    // all but the caller's. An unknown scope fails before any authentication.
    const std::string scope = found == request.query.end() ? "global" : found->second;
    if (scope != "global" && scope != "local" && scope != "others")
        throw AuthFailure(400, "validation_failed", "scope must be global, local or others");
    pool_.with([&](PgConnection& db) {
        const Caller caller = sessions_.authenticate(db, request.header("authorization"));
        if (scope == "global")
            db.exec("delete from auth.sessions where user_id = $1", {caller.userId});
        else if (scope == "local")
            db.exec("delete from auth.sessions where id = $1::uuid", {caller.sessionId});
        else
            db.exec("delete from auth.sessions where user_id = $1 and id <> $2::uuid", {caller.userId, caller.sessionId});
    });
}

} // namespace pws
