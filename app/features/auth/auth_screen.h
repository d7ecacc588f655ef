#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pw {

class Backend;
class LinkLauncher;

// The page shown while nobody is signed in: sign in, create an account, confirm the address, request a reset code
// and set a new password with it. `onAuthenticated` runs once a session exists. objectNames: "email", "code",
// "password", "confirmation", "status", "submit", "register", "forgot", "back", "togglePassword"; a refused input's
// sentence shows under its field ("emailError", "passwordError", "confirmationError").
class AuthScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { signIn, signUp, confirm, reset, changePassword };

    AuthScreen(Backend& client, std::function<void()> onAuthenticated, LinkLauncher& links, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    bool busy() const { return busy_; }
    // Switches the form; the e-mail address stays, the other fields empty, the password hides again.
    void change(Mode mode, const QString& sentence = {});
    void submit();
    void resendConfirmation();
    // Says why the user has to sign in again: this device's access was revoked from another device.
    void showRevoked();
    // Says why: the account was deleted from this device.
    void showAccountDeleted();
    // Says why: the service ended the session (the account was deleted or signed out on another device, or its
    // password changed).
    void showSessionEnded();

private:
    // The requests run on after a click; they touch the screen only while it is still shown.
    static QCoro::Task<> _submitted(AuthScreen* self, Mode mode, QString email, QString password, QString code);
    static QCoro::Task<> _resent(AuthScreen* self, QString email);
    void _show();
    void _focusFirst();
    void _setBusy(bool busy);
    // `failure`: the sentence says what went wrong, in the theme's error colour.
    void _setStatus(const QString& sentence, bool failure = false);
    // The sentence under `field`, which also describes the field to assistive technology; the focus goes there.
    void _setFieldError(QLineEdit* field, const QString& sentence);
    void _clearFieldErrors();
    void _setPasswordShown(bool shown);
    // The trimmed address, or none (with the sentence shown) when it has no "@".
    std::optional<QString> _email();

    Backend& client_;
    std::function<void()> onAuthenticated_;
    Mode mode_ = Mode::signIn;
    bool busy_ = false;
    bool passwordShown_ = false;
    QLabel* tagline_;
    QLineEdit* email_;
    QLineEdit* code_;
    QLineEdit* password_;
    QLineEdit* confirmation_;
    QWidget* emailRow_;
    QWidget* codeRow_;
    QWidget* passwordRow_;
    QWidget* confirmationRow_;
    QLabel* status_;
    QPushButton* submit_;
    QWidget* signInLinks_;
    QPushButton* back_;
    QAction* toggle_ = nullptr;
};

} // namespace pw
