#include "features/auth/auth_screen.h"

#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "main/account_frame.h"
#include "shared/ui/legal_links.h"
#include "shared/ui/run_action.h"
#include "shared/ui/screen_guard.h"
#include "shared/ui/tr.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

AuthScreen::AuthScreen(Backend& client, std::function<void()> onAuthenticated, LinkLauncher& links,
                       QWidget* parent)
    : QWidget(parent), client_(client), onAuthenticated_(std::move(onAuthenticated)),
      email_(new QLineEdit), password_(new QLineEdit)
{
    setObjectName(QStringLiteral("authScreen"));
    email_->setObjectName(QStringLiteral("email"));
    email_->setPlaceholderText(ui::tr(parent, "E-Mail", "Email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    password_->setObjectName(QStringLiteral("password"));
    password_->setPlaceholderText(ui::tr(parent, "Passwort", "Password"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    auto* signIn = new QPushButton(ui::tr(parent, "Anmelden", "Sign in"));
    signIn->setObjectName(QStringLiteral("signIn"));
    signIn->setProperty("role", "filled");
    signIn->setDefault(true);
    connect(signIn, &QPushButton::clicked, this, &AuthScreen::_signIn);
    connect(password_, &QLineEdit::returnPressed, this, &AuthScreen::_signIn);

    const QList<QWidget*> children{email_, password_, signIn};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AccountFrame(ui::tr(parent, "Anmelden", "Sign in"), children,
                                       new ui::LegalLinks(links, false), this));
}

void AuthScreen::_signIn()
{
    const ui::ScreenGuard screen(this);
    std::function<QCoro::Task<>()> action = [this, screen]() -> QCoro::Task<> {
        co_await client_.auth().signIn(email_->text().trimmed(), password_->text());
        if (screen.shown())
            onAuthenticated_();
    };
    ui::runAction(this, action);
}

} // namespace pw
