/*
 * Keeps one signed-in session with the auth service: signs up, in and out, exchanges PKCE codes,
 * persists the session through secure storage and refreshes the access token before it runs out.
 * Every request goes through _call, and answers that carry a session go through _adopt, which
 * stores before adopting. Refreshes are serialized through one shared Flight that _awaitRefresh
 * starts or joins and _refresh settles, waking waiters with refreshSettled. epoch_ counts session
 * changes, so a coroutine that resumes after a sign-out or new sign-in drops its stale result,
 * while QPointer guards check the object still exists after each await.
 */
#include "core/backend/auth_client.h"

#include "core/backend/error_answers.h"
#include "core/backend/http_exchange.h"
#include "core/backend/pkce.h"
#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/config/secure_session_storage.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QPointer>

#include <exception>

namespace pw {

namespace {

// Failures after which the refresh token may still be good: the service was out of reach, busy or limiting.
bool transient(const AuthError& error)
{
    // 429 and 503 count as transient, 400 or 401 do not; only non-transient errors end the session
    // in _refresh.
    return error.httpStatus() == 429 || error.httpStatus() >= 500;
}

AuthError notSignedIn() { return AuthError(401, "no_authorization", "nobody is signed in"); }

StateError gone() { return StateError("closed", "the auth client was destroyed"); }

// Sign-out waits at most 5 s for the service, since the local session is already gone by then.
constexpr std::chrono::milliseconds signOutLimit{5000};

std::chrono::milliseconds left(const QDeadlineTimer& deadline)
{
    // Negative remaining times become zero.
    return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
}

} // namespace

// Shared by the waiters in _awaitRefresh and the running _refresh, which sets done and failure
// before it emits refreshSettled.
struct AuthClient::Flight {
    bool done = false;
    std::exception_ptr failure;
};

AuthClient::AuthClient(AppConfig config, QNetworkAccessManager& network, SecureSessionStorage& storage,
                       const Clock& clock, QObject* parent)
    : QObject(parent), config_(std::move(config)), network_(network), storage_(storage), clock_(clock)
{
    // The timer runs only while a session is held: initialize and _adopt start it, signOut and
    // _endSession stop it.
    refreshTimer_.setInterval(refreshCheckInterval);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        auto check = refreshIfDue();
        Q_UNUSED(check) // runs on by itself; it never fails
    });
}

AuthClient::~AuthClient() = default;

QCoro::Task<> AuthClient::initialize()
{
    co_await storage_.initialize();
    const bool stored = co_await storage_.hasAccessToken();
    // A missing token or unreadable session text leaves the client signed out, without error.
    if (!stored)
        co_return;
    const std::optional<SecretBytes> text = co_await storage_.accessToken();
    if (!text)
        co_return;
    std::optional<AuthSession> session = AuthSession::fromText(text->text());
    if (!session)
        co_return;
    // A restored session counts as a new one and raises epoch_; it is refreshed at once if it is
    // near expiry.
    ++epoch_;
    session_ = std::move(session);
    refreshTimer_.start();
    co_await refreshIfDue();
}

QCoro::Task<AuthClient::SignUpResult> AuthClient::signUp(QString email, QString password)
{
    SecretBytes verifier = newCodeVerifier();
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["data"] = Json::object();
    body["code_challenge"] = codeChallenge(verifier.text());
    body["code_challenge_method"] = "s256";
    Json answer = co_await _call("POST", QStringLiteral("/signup"), std::move(body));
    // The verifier is kept only after the signup call succeeds; its challenge goes out now and the
    // verifier itself later, in exchangeCode.
    codeVerifier_ = std::move(verifier);

    SignUpResult result;
    // An answer with access_token signs in at once; otherwise the whole answer is returned as the
    // user and nobody is signed in.
    if (answer.is_object() && answer.contains("access_token")) {
        result.user = answer.value("user", Json::object());
        result.signedIn = true;
        co_await _adopt(std::move(answer), Event::SignedIn);
    } else {
        result.user = std::move(answer);
    }
    co_return result;
}

QCoro::Task<> AuthClient::exchangeCode(QString authCode)
{
    if (!codeVerifier_)
        throw StateError("pkce_verifier_missing");
    Json body = Json::object();
    body["auth_code"] = authCode.toStdString();
    body["code_verifier"] = std::string(codeVerifier_->text());
    Json answer = co_await _call("POST", QStringLiteral("/token?grant_type=pkce"), std::move(body));
    // Cleared only after success, so a failed exchange can be tried again with the same verifier.
    codeVerifier_.reset();
    co_await _adopt(std::move(answer), Event::SignedIn);
}

QCoro::Task<> AuthClient::signIn(QString email, QString password)
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    Json answer = co_await _call("POST", QStringLiteral("/token?grant_type=password"), std::move(body));
    co_await _adopt(std::move(answer), Event::SignedIn);
}

QCoro::Task<> AuthClient::resendConfirmation(QString email)
{
    Json body = Json::object();
    body["type"] = "signup";
    body["email"] = email.toStdString();
    co_await _call("POST", QStringLiteral("/resend"), std::move(body));
}

QCoro::Task<> AuthClient::requestRecovery(QString email)
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    co_await _call("POST", QStringLiteral("/recover"), std::move(body));
}

QCoro::Task<> AuthClient::verifyRecovery(QString email, QString code)
{
    Json body = Json::object();
    body["type"] = "recovery";
    body["email"] = email.toStdString();
    body["token"] = code.toStdString();
    Json answer = co_await _call("POST", QStringLiteral("/verify"), std::move(body));
    co_await _adopt(std::move(answer), Event::PasswordRecovery);
}

QCoro::Task<> AuthClient::setPassword(QString password)
{
    QByteArray token = co_await accessToken(requestLimit);
    // Captures the epoch before the call, so a sign-out or new sign-in while waiting keeps the
    // stale user from replacing the current one.
    const quint64 epoch = epoch_;
    Json body = Json::object();
    body["password"] = password.toStdString();
    Json user = co_await _call("PUT", QStringLiteral("/user"), std::move(body), std::move(token));
    if (!session_ || epoch != epoch_ || !user.is_object())
        co_return;
    session_->user = std::move(user);
    QPointer<AuthClient> self(this);
    co_await storage_.persistSession(session_->toText());
    if (self)
        emit stateChanged(Event::UserUpdated);
}

QCoro::Task<> AuthClient::signOut(Scope scope)
{
    QPointer<AuthClient> self(this);
    QByteArray token;
    if (session_)
        token = QByteArray(session_->accessToken.text().data(), static_cast<qsizetype>(session_->accessToken.size()));
    // Local state is cleared before any await, so callers see signed out at once and a later
    // refresh finds no session.
    sessionRefused_ = false;
    session_.reset();
    ++epoch_;
    refreshTimer_.stop();
    codeVerifier_.reset();

    std::exception_ptr failure;
    try {
        // A store failure is held back and rethrown only after the service logout and the
        // SignedOut signal.
        co_await storage_.removePersistedSession();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!token.isEmpty()) {
        // The session is over here whatever the service answers; an unreachable service only keeps it valid there.
        try {
            const QString path = scope == Scope::global ? QStringLiteral("/logout?scope=global")
                                                        : QStringLiteral("/logout?scope=local");
            co_await _call("POST", path, Json(), token, signOutLimit);
        } catch (const Error&) {
        }
        // The copied bearer is zeroed once the logout call is over.
        token.fill('\0');
        if (!self)
            co_return;
    }
    emit stateChanged(Event::SignedOut);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<Json> AuthClient::fetchUser()
{
    QByteArray token = co_await accessToken(requestLimit);
    co_return co_await _call("GET", QStringLiteral("/user"), Json(), std::move(token));
}

QCoro::Task<QByteArray> AuthClient::accessToken(std::chrono::milliseconds timeLimit)
{
    if (!session_)
        throw notSignedIn();
    // When the refresh ended the session, its failure is thrown, or notSignedIn when it had none.
    if (_due()) {
        QPointer<AuthClient> self(this);
        std::exception_ptr failure;
        try {
            co_await _awaitRefresh(timeLimit);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            throw gone();
        if (!session_) {
            if (failure)
                std::rethrow_exception(failure);
            throw notSignedIn();
        }
        // A token that has not run out yet still serves while the service is out of reach.
        if (failure && clock_.now().toSecsSinceEpoch() >= session_->expiresAt)
            std::rethrow_exception(failure);
    }
    co_return QByteArray(session_->accessToken.text().data(), static_cast<qsizetype>(session_->accessToken.size()));
}

QCoro::Task<> AuthClient::refreshAfterRejection(QByteArray rejectedToken, std::chrono::milliseconds timeLimit)
{
    if (!session_)
        throw notSignedIn();
    // Refreshes only while the rejected token is still current; if a refresh already replaced it,
    // this returns and the next accessToken gives the newer token.
    if (session_->accessToken.text() != std::string_view(rejectedToken.constData(), rejectedToken.size()))
        co_return;
    co_await _awaitRefresh(timeLimit);
}

QCoro::Task<> AuthClient::refreshIfDue()
{
    QPointer<AuthClient> self(this);
    // First retries a session write that failed in _adopt; a refresh already in flight is left
    // alone.
    co_await _saveUnsaved();
    if (!self || !_due() || flight_)
        co_return;
    try {
        co_await _awaitRefresh(requestLimit);
    } catch (...) {
        // A lost network is tried again at the next check; a refused refresh has already ended the session.
    }
}

bool AuthClient::_due() const
{
    // If the margin were 60 s and expiresAt were 1000, the token would be due once now passes 940.
    return session_
        && clock_.now().toSecsSinceEpoch() > session_->expiresAt - static_cast<qint64>(refreshMargin.count());
}

QCoro::Task<Json> AuthClient::_call(QByteArray verb, QString path, Json body, QByteArray bearer,
                                     std::chrono::milliseconds timeLimit)
{
    QNetworkRequest request =
        backendRequest(QUrl(config_.authUrl().toString() + path), config_.publishableKey());
    request.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    // A null body sends an empty payload, and GET sends none at all.
    QByteArray payload = body.is_null() ? QByteArray("") : QByteArray::fromStdString(compactJson(body));
    if (verb == "GET")
        payload = QByteArray();
    QPointer<AuthClient> self(this);
    const HttpAnswer answer = co_await httpExchange(network_, std::move(request), verb, payload, timeLimit);
    if (!self)
        throw gone();
    // Payload and bearer copies are zeroed once the exchange is over.
    payload.fill('\0');
    bearer.fill('\0');
    // Non-2xx answers become errors through throwAuthError; a blank 2xx body gives null Json.
    if (answer.status < 200 || answer.status >= 300)
        throwAuthError(answer.status, answer.body);
    if (answer.body.trimmed().isEmpty())
        co_return Json();
    co_return parseJson(std::string_view(answer.body.constData(), static_cast<std::size_t>(answer.body.size())));
}

QCoro::Task<> AuthClient::_adopt(Json answer, Event event)
{
    std::optional<AuthSession> session = AuthSession::fromAnswer(std::move(answer), clock_.now());
    if (!session)
        throw AuthError(200, "unexpected_answer", "the auth service answered without a usable session");
    // Stored before it is used: a refreshed session left only in memory would leave the spent refresh token in the
    // store, and presenting that at the next start ends the whole session. When the store fails, the session is
    // used all the same (the server has already spent the old token) and the write is tried again.
    QPointer<AuthClient> self(this);
    bool stored = true;
    try {
        co_await storage_.persistSession(session->toText());
    } catch (const std::exception&) {
        stored = false;
    }
    if (!self)
        co_return;
    // Refreshes keep the epoch, so calls started under the same session still count; sign-ins and
    // recovery raise it.
    if (event != Event::TokenRefreshed)
        ++epoch_;
    session_ = std::move(session);
    // An unsaved session is written again by _saveUnsaved at the next refreshIfDue.
    unsavedSession_ = !stored;
    refreshTimer_.start();
    emit stateChanged(event);
}

QCoro::Task<> AuthClient::_saveUnsaved()
{
    if (!unsavedSession_ || !session_)
        co_return;
    try {
        co_await storage_.persistSession(session_->toText());
        unsavedSession_ = false;
    } catch (const std::exception&) {
        // Tried again at the next check.
    }
}

QCoro::Task<> AuthClient::_endSession()
{
    // Set only here and cleared by signOut, so it tells a refusal by the service apart from a
    // sign-out.
    sessionRefused_ = true;
    session_.reset();
    unsavedSession_ = false;
    ++epoch_;
    refreshTimer_.stop();
    QPointer<AuthClient> self(this);
    std::exception_ptr failure;
    try {
        co_await storage_.removePersistedSession();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        emit stateChanged(Event::SignedOut);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AuthClient::_awaitRefresh(std::chrono::milliseconds timeLimit)
{
    if (!session_)
        throw notSignedIn();
    // The deadline bounds only this caller's wait; the refresh itself goes on after a timeout.
    const QDeadlineTimer deadline(timeLimit);
    std::shared_ptr<Flight> flight = flight_;
    if (!flight) {
        // One refresh at a time: a refresh token is spent by its first use, and a second use ends the session.
        flight = std::make_shared<Flight>();
        flight_ = flight;
        auto refresh = _refresh(flight);
        Q_UNUSED(refresh) // runs on by itself and reports through the flight
    }
    QPointer<AuthClient> self(this);
    // Loops because refreshSettled is shared: a signal from another flight can wake this waiter
    // while its own flight is still running.
    while (!flight->done) {
        auto settled = qCoro(this, &AuthClient::refreshSettled, left(deadline));
        const auto result = co_await settled;
        if (!self)
            throw gone();
        // A timed-out wait throws only if the flight is still not done.
        if (!result && !flight->done)
            throw TimeoutError("the token refresh did not finish in time");
    }
    if (flight->failure)
        std::rethrow_exception(flight->failure);
}

QCoro::Task<> AuthClient::_refresh(std::shared_ptr<Flight> flight)
{
    QPointer<AuthClient> self(this);
    // The epoch at the start decides whether the answer may be adopted and a refusal may end the
    // session; a sign-out or new sign-in meanwhile turns both into no-ops.
    const quint64 epoch = epoch_;
    bool refused = false;
    try {
        Json body = Json::object();
        body["refresh_token"] = std::string(session_->refreshToken.text());
        // Its own time limit, never a caller's: a refresh cut short may have spent the token on the server.
        Json answer = co_await _call("POST", QStringLiteral("/token?grant_type=refresh_token"), std::move(body));
        if (self && epoch == epoch_)
            co_await _adopt(std::move(answer), Event::TokenRefreshed);
    } catch (const AuthError& error) {
        flight->failure = std::current_exception();
        refused = !transient(error);
    } catch (...) {
        flight->failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Only non-transient AuthErrors end the session; network errors and 429 or 5xx answers leave
    // it for the next try.
    if (refused && epoch == epoch_) {
        try {
            co_await _endSession();
        } catch (...) {
            // The refusal is what the waiters learn; a failing keyring here changes nothing for them.
        }
        if (!self)
            co_return;
    }
    // done is set before the signal, and flight_ is cleared only if no newer flight replaced it,
    // so the next due refresh starts a new one.
    flight->done = true;
    if (flight_ == flight)
        flight_.reset();
    emit refreshSettled();
}

} // namespace pw
