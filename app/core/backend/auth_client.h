#pragma once

#include "core/backend/auth_session.h"
#include "core/common/json.h"
#include "core/config/app_config.h"
#include "core/security/secret_bytes.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace pw {

class Clock;
class SecureSessionStorage;

// The auth service's client: e-mail and password accounts, the session kept in the secure session storage and
// renewed before its access token runs out. Every call fails with AuthError for an error answer of the service,
// NetworkError or TimeoutError.
class AuthClient : public QObject {
    Q_OBJECT
public:
    enum class Event { SignedIn, SignedOut, TokenRefreshed, UserUpdated, PasswordRecovery };
    Q_ENUM(Event)

    struct SignUpResult {
        Json user;
        bool signedIn = false; // the service confirmed the address at once and opened a session
    };

    static constexpr std::chrono::seconds refreshCheckInterval{30};
    static constexpr std::chrono::seconds refreshMargin{120};
    static constexpr std::chrono::milliseconds requestLimit{15000};

    AuthClient(AppConfig config, QNetworkAccessManager& network, SecureSessionStorage& storage, const Clock& clock,
               QObject* parent = nullptr);
    ~AuthClient() override;

    // Resumes the stored session. Text that is no usable session is ignored (signed out); an expired session is
    // refreshed, and ends with SignedOut when the service refuses the refresh. Storage failures pass on.
    QCoro::Task<> initialize();

    // PKCE sign-up. Without auto-confirmation the result carries the new user and no session.
    QCoro::Task<SignUpResult> signUp(QString email, QString password);
    // Exchanges the code of a confirmation link for a session, with the verifier of the last sign-up.
    QCoro::Task<> exchangeCode(QString authCode);
    QCoro::Task<> signIn(QString email, QString password);
    QCoro::Task<> resendConfirmation(QString email);
    QCoro::Task<> requestRecovery(QString email);
    // Signs in with the e-mailed recovery code; emits PasswordRecovery rather than SignedIn, so the caller sets
    // the new password before the app opens the account.
    QCoro::Task<> verifyRecovery(QString email, QString code);
    QCoro::Task<> setPassword(QString password);
    // Which sessions a sign-out ends on the service: this device's only, or every session of the user.
    enum class Scope { local, global };
    // Ends the session here and, as far as the service is reachable, there too (with `global`, every session of the
    // user on every device).
    QCoro::Task<> signOut(Scope scope = Scope::local);
    // The user as the service knows it now.
    QCoro::Task<Json> fetchUser();

    bool signedIn() const { return session_.has_value(); }
    // Whether the last sign-out came from the service refusing the session rather than from `signOut`.
    bool sessionRefused() const { return sessionRefused_; }
    // The current session, or null while signed out.
    const AuthSession* session() const { return session_ ? &*session_ : nullptr; }
    std::string userId() const { return session_ ? session_->userId() : std::string(); }
    std::string email() const { return session_ ? session_->email() : std::string(); }

    // A usable access token, refreshed first when it runs out within the margin. Fails with AuthError
    // "no_authorization" while signed out.
    QCoro::Task<QByteArray> accessToken(std::chrono::milliseconds timeLimit);
    // After the backend refused `rejectedToken`: refreshes unless the session has moved on to a newer token.
    QCoro::Task<> refreshAfterRejection(QByteArray rejectedToken, std::chrono::milliseconds timeLimit);
    // What the periodic check does: refreshes when the access token runs out within the margin. Never fails.
    QCoro::Task<> refreshIfDue();

signals:
    void stateChanged(pw::AuthClient::Event event);
    // Internal: a refresh ended, successfully or not.
    void refreshSettled();

private:
    struct Flight;

    QCoro::Task<Json> _call(QByteArray verb, QString path, Json body, QByteArray bearer = {},
                            std::chrono::milliseconds timeLimit = requestLimit);
    QCoro::Task<> _adopt(Json answer, Event event);
    // Writes a session that the store refused before, when there is one; called by every periodic check.
    QCoro::Task<> _saveUnsaved();
    QCoro::Task<> _endSession();
    QCoro::Task<> _awaitRefresh(std::chrono::milliseconds timeLimit);
    QCoro::Task<> _refresh(std::shared_ptr<Flight> flight);
    bool _due() const;

    AppConfig config_;
    QNetworkAccessManager& network_;
    SecureSessionStorage& storage_;
    const Clock& clock_;
    std::optional<AuthSession> session_;
    // Changes whenever the session is replaced other than by a refresh, so a late refresh cannot revive it.
    quint64 epoch_ = 0;
    bool sessionRefused_ = false;
    bool unsavedSession_ = false; // the session in use could not be stored yet
    std::shared_ptr<Flight> flight_;
    std::optional<SecretBytes> codeVerifier_;
    QTimer refreshTimer_;
};

} // namespace pw
