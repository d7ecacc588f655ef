/*
 * Proves the user's identity before a sensitive action: first through the system's own
 * verification, unless forcePassword, and otherwise through the account password. Errors from the
 * system check only lead on to the password; a wrong password makes signIn fail, and that error
 * reaches the caller. After a successful sign-in the account is rebound, if there is one.
 */
#include "features/settings/authorize.h"

#include "core/account/account.h"
#include "core/backend/auth_client.h"
#include "core/common/lifetime_guard.h"
#include "platform/user_verification.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/ask_text.h"
#include "shared/ui/message.h"
#include "shared/ui/tr.h"

#include <QWidget>

namespace pw {

QCoro::Task<bool> authorize(QWidget* position, QString purpose, bool forcePassword)
{
    const LifetimeGuard screen(position);
    // Copies: the page may go while the user answers; the services outlive it.
    const ScreenServices& services = ScreenContext::of(position).services();
    UserVerification& verification = services.verification;
    AuthClient* auth = services.auth;
    const std::shared_ptr<Account> account = services.account;
    if (!forcePassword) {
        bool supported = false;
        try {
            // An error while asking for support counts as no support.
            supported = co_await verification.isSupported();
        } catch (const UserVerificationError&) {
        }
        if (supported && screen.alive()) {
            std::optional<bool> passed;
            try {
                passed = co_await verification.verify(purpose, position);
            } catch (const UserVerificationError&) {
                // not available after all: the password instead
            }
            // passed stays empty only when verify threw; a false answer from the system is
            // returned as is, with no password fallback.
            if (passed)
                co_return *passed;
        }
    }
    if (!screen.alive())
        co_return false;
    // Without an AuthClient the email is empty, which leads to the message below.
    const std::string email = auth ? auth->email() : std::string();
    if (email.empty()) {
        ui::message(position,
            ui::tr(position, "Richte zuerst eine Geräte-PIN oder Biometrie ein.",
                "Set up a device PIN or biometrics first."));
        co_return false;
    }
    ui::AskTextOptions options;
    options.secret = true;
    const QString label = ui::tr(position, "Kontopasswort", "Account password");
    const std::optional<QString> password = co_await ui::askText(position, purpose, label, options);
    // Cancelling the password prompt answers false without signing in.
    if (!password)
        co_return false;
    // A failing signIn throws here, so rebind runs only after a successful sign-in.
    co_await auth->signIn(QString::fromStdString(email), *password);
    if (account)
        co_await account->rebind();
    co_return true;
}

} // namespace pw
