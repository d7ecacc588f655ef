#pragma once

#include "auth/mailer.h"
#include "auth/password_hasher.h"
#include "auth/sessions.h"
#include "net/http_types.h"

#include <utility> // boost/asio/awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include <string>

namespace pws {

class PgPool;
struct Config;

// The auth endpoints under /auth/v1: accounts with e-mail and password, confirmation links, recovery codes,
// sessions with access and refresh tokens. Runs on the network's worker threads; password hashes go to `hasher`,
// awaited without holding the thread.
class AuthService {
public:
    AuthService(const Config& config, PgPool& pool, const Sessions& sessions, Mailer& mailer, PasswordHasher& hasher);

    // `path` is the part after /auth/v1. Fails with AuthFailure for every refusal. The caller keeps `request` alive
    // until the answer.
    boost::asio::awaitable<HttpResponse> handle(const HttpRequest& request, std::string path);

private:
    boost::asio::awaitable<pw::Json> signUp(const HttpRequest& request);
    boost::asio::awaitable<pw::Json> token(const HttpRequest& request);
    void resend(const HttpRequest& request);
    void recover(const HttpRequest& request);
    pw::Json verifyCode(const HttpRequest& request);
    HttpResponse confirmLink(const HttpRequest& request);
    pw::Json currentUser(const HttpRequest& request);
    boost::asio::awaitable<pw::Json> updateUser(const HttpRequest& request);
    void signOut(const HttpRequest& request);

    void limitRequests(PgConnection& db, const std::string& action, const std::string& peer, const std::string& email);
    void sendConfirmation(PgConnection& db, const std::string& userId, const std::string& email,
                          const std::string& redirectTo, const std::string& codeChallenge);
    void sendLimited(PgConnection& db, const std::string& email, const Email& message);
    std::string allowedRedirect(const std::string& target) const;

    const Config& config_;
    PgPool& pool_;
    const Sessions& sessions_;
    Mailer& mailer_;
    PasswordHasher& hasher_;
    // Verified for an unknown address as a known one's hash would be, so timing tells nobody which addresses exist.
    const std::string decoyHash_;
};

} // namespace pws
