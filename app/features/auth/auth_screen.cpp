/*
 * Shows one form for signing in, signing up, confirming an email, requesting a recovery code and
 * setting a new password, with its rows and texts switched by the current mode. change resets the
 * fields and the status line for a mode; _show decides which rows are visible and sets the title
 * and button texts. submit and resendConfirmation check the input, mark the screen busy and start
 * a coroutine. Those coroutines touch the screen only while a LifetimeGuard says it still exists,
 * because the widget can be destroyed while a backend call is awaited. Success calls
 * onAuthenticated or moves the form to the next mode.
 */
#include "features/auth/auth_screen.h"

#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/common/errors.h"
#include "core/common/lifetime_guard.h"
#include "shared/ui/account_frame.h"
#include "shared/ui/failure_message.h"
#include "shared/ui/legal_links.h"
#include "shared/ui/problem.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pw {

namespace {

using Mode = AuthScreen::Mode;

// A field under its label, above its hidden error line (`field`'s name + "Error"); hidden and shown as one.
QWidget* labelled(const QString& caption, QLineEdit* field)
{
    // The field must already have its object name; the error label's name is built from it and is
    // how _setFieldError and _clearFieldErrors find the label.
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    auto* error = new QLabel;
    error->setObjectName(field->objectName() + QStringLiteral("Error"));
    error->setProperty("role", "error");
    error->setWordWrap(true);
    error->setTextFormat(Qt::PlainText);
    error->hide();
    column->addWidget(error);
    return row;
}

QLineEdit* secretField(const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QLatin1String(name));
    // Besides hiding the text, these hints keep on-screen keyboards from predicting, capitalising
    // or remembering the secret.
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(
        Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return field;
}

QPushButton* textButton(const QString& text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    // Without autoDefault these buttons do not react to Enter pressed in a field.
    button->setAutoDefault(false);
    return button;
}

} // namespace

AuthScreen::AuthScreen(Backend& client, std::function<void()> onAuthenticated, LinkLauncher& links, QWidget* parent)
    : QWidget(parent), client_(client), onAuthenticated_(std::move(onAuthenticated)), tagline_(new QLabel),
      email_(new QLineEdit), code_(new QLineEdit), password_(secretField("password")),
      confirmation_(secretField("confirmation")), status_(new QLabel), submit_(new QPushButton)
{
    setObjectName(QStringLiteral("authScreen"));
    tagline_->setObjectName(QStringLiteral("tagline"));
    tagline_->setText(ui::tr(parent, "Deine Listen. Auf deinen Geräten.", "Your lists, on your devices."));
    tagline_->setProperty("role", "muted");
    tagline_->setWordWrap(true);

    email_->setObjectName(QStringLiteral("email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // The object name is set before labelled so that the error label is named emailError.
    emailRow_ = labelled(QStringLiteral("E-Mail"), email_);
    code_->setObjectName(QStringLiteral("code"));
    code_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    codeRow_ = labelled(ui::tr(parent, "E-Mail-Code", "Email code"), code_);
    passwordRow_ = labelled(ui::tr(parent, "Passwort", "Password"), password_);
    confirmationRow_ = labelled(ui::tr(parent, "Passwort wiederholen", "Confirm password"), confirmation_);
    // The icon starts empty; _setPasswordShown sets it, together with the tooltip, for both
    // states.
    toggle_ = password_->addAction(QIcon(), QLineEdit::TrailingPosition);
    toggle_->setObjectName(QStringLiteral("togglePassword"));
    connect(toggle_, &QAction::triggered, this, [this] { _setPasswordShown(!passwordShown_); });

    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->hide();
    submit_->setObjectName(QStringLiteral("submit"));
    submit_->setProperty("role", "filled");
    // In confirm mode there is nothing to submit, so the main button resends the confirmation
    // mail.
    connect(submit_, &QPushButton::clicked, this, [this] {
        if (mode_ == Mode::confirm)
            resendConfirmation();
        else
            submit();
    });

    // Enter moves on to the next field, and submits from the last one.
    connect(email_, &QLineEdit::returnPressed, this, [this] {
        // Rows hidden by the current mode are skipped, so Enter in the email field submits in the
        // confirm and reset modes.
        if (codeRow_->isVisible())
            code_->setFocus();
        else if (passwordRow_->isVisible())
            password_->setFocus();
        else
            submit_->click();
    });
    connect(code_, &QLineEdit::returnPressed, password_, qOverload<>(&QWidget::setFocus));
    // In sign-in mode the password is the last field; in the other modes the confirmation field
    // follows it.
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        if (mode_ == Mode::signIn)
            submit();
        else
            confirmation_->setFocus();
    });
    connect(confirmation_, &QLineEdit::returnPressed, this, &AuthScreen::submit);

    signInLinks_ = new QWidget;
    auto* links_row = new QHBoxLayout(signInLinks_);
    links_row->setContentsMargins(0, 0, 0, 0);
    auto* toSignUp = textButton(ui::tr(parent, "Registrieren", "Register"), "register");
    auto* toReset = textButton(ui::tr(parent, "Passwort vergessen?", "Forgot password?"), "forgot");
    links_row->addWidget(toSignUp);
    links_row->addStretch();
    links_row->addWidget(toReset);
    connect(toSignUp, &QPushButton::clicked, this, [this] { change(Mode::signUp); });
    connect(toReset, &QPushButton::clicked, this, [this] { change(Mode::reset); });
    back_ = textButton(ui::tr(parent, "Zur Anmeldung", "Back to sign in"), "back");
    connect(back_, &QPushButton::clicked, this, [this] { change(Mode::signIn); });

    // The list order is the order of the rows in the frame.
    const QList<QWidget*> children { tagline_, emailRow_, codeRow_, passwordRow_, confirmationRow_, status_, submit_,
        signInLinks_, back_ };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AccountFrame(QString(), children, new ui::LegalLinks(links, false), this));
    // This runs after toggle_ exists, because _setPasswordShown sets its icon.
    _setPasswordShown(false);
    _show();
    _focusFirst();
}

void AuthScreen::change(Mode mode, const QString& sentence)
{
    // The entered email is kept across modes; the code and both passwords are cleared and hidden
    // again.
    mode_ = mode;
    _clearFieldErrors();
    code_->clear();
    password_->clear();
    confirmation_->clear();
    _setPasswordShown(false);
    _setStatus(sentence);
    _show();
    _focusFirst();
}

void AuthScreen::showRevoked()
{
    _setStatus(ui::tr(this, "Dieses Gerät wurde aus deinem Konto entfernt. Melde dich erneut an, um es zu verwenden.",
        "This device was removed from your account. Sign in again to use it."));
}

void AuthScreen::showAccountDeleted()
{
    _setStatus(ui::tr(this, "Dein Konto wurde gelöscht.", "Your account was deleted."));
}

void AuthScreen::showSessionEnded()
{
    _setStatus(ui::tr(this,
        "Du wurdest abgemeldet: Dein Konto wurde auf einem anderen Gerät gelöscht oder abgemeldet, oder sein "
        "Passwort wurde geändert.",
        "You were signed out: your account was deleted or signed out on another device, or its password was "
        "changed."));
}

void AuthScreen::_focusFirst()
{
    // The first field still to fill; the main button when all are (the confirmation form).
    if (email_->text().trimmed().isEmpty())
        email_->setFocus();
    else if (mode_ == Mode::changePassword)
        code_->setFocus();
    else if (mode_ != Mode::confirm && mode_ != Mode::reset)
        password_->setFocus();
    else
        submit_->setFocus();
}

void AuthScreen::_show()
{
    struct Texts {
        const char* german;
        const char* english;
        const char* germanButton;
        const char* englishButton;
    };
    // Rows are indexed by Mode's integer value, so they must follow the order of Mode's
    // enumerators, one row for each.
    static constexpr Texts texts[] = {
        { "Anmelden", "Sign in", "Anmelden", "Sign in" },
        { "Konto erstellen", "Create an account", "Konto erstellen", "Create an account" },
        { "E-Mail bestätigen", "Confirm your email", "Bestätigungsmail erneut senden", "Resend confirmation email" },
        { "Code anfordern", "Request a code", "Code anfordern", "Request a code" },
        { "Passwort ändern", "Change password", "Passwort ändern", "Change password" },
    };
    const Texts& shown = texts[static_cast<int>(mode_)];
    // The title label is looked up by name, and nothing is set when it does not exist.
    if (auto* title = findChild<QLabel*>(QStringLiteral("frameTitle")))
        title->setText(ui::tr(this, shown.german, shown.english));
    submit_->setText(ui::tr(this, shown.germanButton, shown.englishButton));
    const bool signIn = mode_ == Mode::signIn;
    const bool newPassword = mode_ == Mode::signUp || mode_ == Mode::changePassword;
    tagline_->setVisible(signIn);
    codeRow_->setVisible(mode_ == Mode::changePassword);
    // The password row is hidden in confirm and reset modes, which need only the email.
    passwordRow_->setVisible(mode_ != Mode::confirm && mode_ != Mode::reset);
    confirmationRow_->setVisible(newPassword);
    signInLinks_->setVisible(signIn);
    back_->setVisible(!signIn);
}

void AuthScreen::_setBusy(bool busy)
{
    busy_ = busy;
    // Only the button is disabled; Enter in a field can still call submit, which is why submit
    // checks busy_.
    submit_->setEnabled(!busy);
}

void AuthScreen::_setStatus(const QString& sentence, bool failure)
{
    status_->setText(sentence);
    status_->setVisible(!sentence.isEmpty());
    // Style sheets pick up a changed dynamic property only after unpolish and polish, so the style
    // is reapplied only when the role actually changes.
    if (status_->property("role").toString() != (failure ? QStringLiteral("error") : QString())) {
        status_->setProperty("role", failure ? QStringLiteral("error") : QString());
        status_->style()->unpolish(status_);
        status_->style()->polish(status_);
    }
}

void AuthScreen::_setFieldError(QLineEdit* field, const QString& sentence)
{
    // Only one field error is shown at a time, and it replaces the status line.
    _clearFieldErrors();
    _setStatus({});
    auto* error = findChild<QLabel*>(field->objectName() + QStringLiteral("Error"));
    error->setText(sentence);
    error->show();
    // The error becomes the field's accessible description, so assistive tools read it with the
    // field.
    field->setAccessibleDescription(sentence);
    field->setFocus();
}

void AuthScreen::_clearFieldErrors()
{
    for (QLineEdit* field : {email_, code_, password_, confirmation_}) {
        // Every field has a labelled row, so each lookup finds its error label.
        findChild<QLabel*>(field->objectName() + QStringLiteral("Error"))->hide();
        field->setAccessibleDescription({});
    }
}

void AuthScreen::_setPasswordShown(bool shown)
{
    passwordShown_ = shown;
    const auto echo = shown ? QLineEdit::Normal : QLineEdit::Password;
    password_->setEchoMode(echo);
    confirmation_->setEchoMode(echo);
    toggle_->setToolTip(shown ? ui::tr(this, "Passwort ausblenden", "Hide password")
                              : ui::tr(this, "Passwort einblenden", "Show password"));
    ui::setThemedIcon(toggle_, password_, shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
        &ui::ThemeColors::onSurfaceVariant);
}

std::optional<QString> AuthScreen::_email()
{
    const QString email = email_->text().trimmed();
    // Only the presence of "@" is checked, so "a@" passes and the backend judges the rest.
    if (!email.contains(QLatin1Char('@'))) {
        _setFieldError(email_, ui::tr(this, "Gib eine gültige E-Mail-Adresse ein.", "Enter a valid email address."));
        return std::nullopt;
    }
    return email;
}

void AuthScreen::submit()
{
    // Confirm mode is excluded because its button calls resendConfirmation instead.
    if (busy_ || mode_ == Mode::confirm)
        return;
    const std::optional<QString> email = _email();
    if (!email)
        return;
    const QString password = password_->text();
    if (mode_ == Mode::signUp || mode_ == Mode::changePassword) {
        // QString::size counts UTF-16 code units, so a character outside the BMP counts as two.
        if (password.size() < 8) {
            _setFieldError(
                password_, ui::tr(this, "Das Passwort braucht mindestens 8 Zeichen.", "Use at least 8 characters."));
            return;
        }
        if (password != confirmation_->text()) {
            _setFieldError(
                confirmation_, ui::tr(this, "Die Passwörter stimmen nicht überein.", "The passwords do not match."));
            return;
        }
    }
    _setBusy(true);
    _clearFieldErrors();
    _setStatus({});
    // The mode and the field values are copied now, so later edits or a mode change do not reach
    // the running request.
    startTask(_submitted(this, mode_, *email, password, code_->text().trimmed()), ui::failureMessage(this));
}

QCoro::Task<> AuthScreen::_submitted(AuthScreen* self, Mode mode, QString email, QString password, QString code)
{
    // self is used only after screen.alive() confirms it; no other member of the screen is trusted
    // across an await.
    const LifetimeGuard screen(self);
    AuthClient& auth = self->client_.auth();
    const QString confirmSentence
        = ui::tr(self, "Öffne den Bestätigungslink in deiner neuesten E-Mail auf diesem Gerät.",
            "Open the confirmation link in your latest email on this device.");
    try {
        switch (mode) {
        case Mode::signIn:
            co_await auth.signIn(email, password);
            if (screen.alive())
                self->onAuthenticated_();
            break;
        case Mode::signUp: {
            // When the backend requires email confirmation, signedIn is false and the form
            // switches to confirm mode.
            const AuthClient::SignUpResult result = co_await auth.signUp(email, password);
            if (!screen.alive())
                co_return;
            if (result.signedIn)
                self->onAuthenticated_();
            else
                self->change(Mode::confirm, confirmSentence);
            break;
        }
        case Mode::reset:
            co_await auth.requestRecovery(email);
            if (screen.alive())
                self->change(Mode::changePassword,
                    ui::tr(self, "Gib den Code aus deiner E-Mail und ein neues Passwort ein.",
                        "Enter the email code and a new password."));
            break;
        case Mode::changePassword: {
            // An invalid code throws here, before the password is touched.
            co_await auth.verifyRecovery(email, code);
            std::exception_ptr refused;
            try {
                // A refused password is held here so the session opened by the code can be ended
                // first.
                co_await auth.setPassword(password);
            } catch (...) {
                refused = std::current_exception();
            }
            if (refused) {
                try {
                    // A failed sign-out is ignored so that the password refusal is what the user
                    // sees.
                    co_await auth.signOut(); // the code signed the user in; without a new password, out again
                } catch (const std::exception&) {
                }
                std::rethrow_exception(refused);
            }
            if (screen.alive())
                self->onAuthenticated_();
            break;
        }
        case Mode::confirm:
            break;
        }
    } catch (const std::exception& failure) {
        if (!screen.alive())
            co_return;
        const auto* refusal = dynamic_cast<const AuthError*>(&failure);
        // An unconfirmed email on sign-in is not reported as an error; the form moves to confirm
        // mode instead.
        if (refusal && mode == Mode::signIn && refusal->code() == "email_not_confirmed")
            self->change(Mode::confirm, confirmSentence);
        else
            self->_setStatus(ui::problem(self, failure), true);
    }
    // Busy ends on every path where the screen still exists, including after change switched the
    // mode.
    if (screen.alive())
        self->_setBusy(false);
}

void AuthScreen::resendConfirmation()
{
    if (busy_)
        return;
    const std::optional<QString> email = _email();
    if (!email)
        return;
    _setBusy(true);
    _clearFieldErrors();
    // The request takes the trimmed email and clears field errors; the status line stays until the
    // answer replaces it.
    startTask(_resent(this, *email), ui::failureMessage(this));
}

QCoro::Task<> AuthScreen::_resent(AuthScreen* self, QString email)
{
    const LifetimeGuard screen(self);
    try {
        co_await self->client_.auth().resendConfirmation(email);
        // On success the status line is neutral; on failure it takes the error role.
        if (screen.alive())
            self->_setStatus(ui::tr(self, "Neue Bestätigungsmail gesendet. Öffne den neuesten Link.",
                "Confirmation email sent. Open the newest link."));
    } catch (const std::exception& failure) {
        if (screen.alive())
            self->_setStatus(ui::problem(self, failure), true);
    }
    if (screen.alive())
        self->_setBusy(false);
}

} // namespace pw
