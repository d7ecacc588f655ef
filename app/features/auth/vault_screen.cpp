#include "features/auth/vault_screen.h"

#include "core/backend/auth_client.h"
#include "core/security/vault_crypto.h"
#include "features/auth/account.h"
#include "main/account_frame.h"
#include "shared/ui/run_action.h"
#include "shared/ui/screen_guard.h"
#include "shared/ui/tr.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

VaultScreen::VaultScreen(std::shared_ptr<Account> account, bool isNew, std::function<void()> onDone, AuthClient* auth,
                         QWidget* parent)
    : QWidget(parent), account_(std::move(account)), onDone_(std::move(onDone)), auth_(auth), words_(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("vaultScreen"));
    words_->setObjectName(QStringLiteral("words"));
    words_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    words_->setMaximumHeight(110);
    auto* text = new QLabel;
    text->setWordWrap(true);
    text->setProperty("role", "muted");
    auto* action = new QPushButton;
    action->setProperty("role", "filled");
    action->setObjectName(isNew ? QStringLiteral("setUp") : QStringLiteral("recover"));
    if (isNew) {
        text->setText(ui::tr(parent, "Dein Tresor wird mit 24 Wiederherstellungswörtern angelegt. Schreib sie auf.",
                             "Your vault is created with 24 recovery words. Write them down."));
        words_->setReadOnly(true);
        words_->hide();
        action->setText(ui::tr(parent, "Tresor einrichten", "Set up vault"));
        connect(action, &QPushButton::clicked, this, &VaultScreen::_setUp);
    } else {
        text->setText(ui::tr(parent, "Gib die 24 Wiederherstellungswörter deines Kontos ein.",
                             "Enter your account's 24 recovery words."));
        action->setText(ui::tr(parent, "Entsperren", "Unlock"));
        connect(action, &QPushButton::clicked, this, &VaultScreen::_recover);
    }
    auto* signOut = new QPushButton(ui::tr(parent, "Abmelden", "Sign out"));
    signOut->setObjectName(QStringLiteral("signOut"));
    connect(signOut, &QPushButton::clicked, this, &VaultScreen::_signOut);

    const QList<QWidget*> children{text, words_, action, signOut};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString title = isNew ? ui::tr(parent, "Tresor einrichten", "Set up your vault")
                                : ui::tr(parent, "Tresor entsperren", "Unlock your vault");
    layout->addWidget(new AccountFrame(title, children, nullptr, this));
}

void VaultScreen::_setUp()
{
    const ui::ScreenGuard screen(this);
    std::function<QCoro::Task<>()> action = [this, screen, account = account_]() -> QCoro::Task<> {
        if (words_->isVisible()) { // the words were shown: the vault exists
            onDone_();
            co_return;
        }
        SecretBytes words = account->crypto().recoveryWords();
        const QString shown = QString::fromUtf8(words.text().data(), static_cast<qsizetype>(words.size()));
        co_await account->initialize(std::move(words));
        if (!screen.shown())
            co_return;
        words_->setPlainText(shown);
        words_->show();
        if (auto* button = findChild<QPushButton*>(QStringLiteral("setUp")))
            button->setText(ui::tr(this, "Weiter", "Continue"));
    };
    ui::runAction(this, action);
}

void VaultScreen::_recover()
{
    const ui::ScreenGuard screen(this);
    std::function<QCoro::Task<>()> action = [this, screen, account = account_]() -> QCoro::Task<> {
        SecretBytes words = SecretBytes::copyOf(words_->toPlainText().toStdString());
        co_await account->recover(std::move(words));
        if (screen.shown())
            onDone_();
    };
    ui::runAction(this, action);
}

void VaultScreen::_signOut()
{
    if (!auth_)
        return;
    AuthClient* auth = auth_;
    std::function<QCoro::Task<>()> action = [auth] { return auth->signOut(); };
    ui::runAction(this, action);
}

} // namespace pw
