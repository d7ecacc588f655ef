/*
 * Deletes the signed-in account. After a destructive confirmation and a forced password check, it
 * calls the server's deletion over RPC; only after that succeeds does it erase this device's data,
 * forget the account, call the accountDeleted callback and sign out everywhere. The services are
 * copied at the start so the last steps still run when the page has closed meanwhile.
 */
#include "features/settings/delete_account.h"

#include "core/account/account.h"
#include "core/backend/auth_client.h"
#include "core/backend/backend_client.h"
#include "core/common/lifetime_guard.h"
#include "core/sync/list_repository.h"
#include "features/settings/authorize.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/confirm.h"
#include "shared/ui/tr.h"

#include <QWidget>

namespace pw {

QCoro::Task<> deleteAccount(QWidget* position)
{
    const LifetimeGuard screen(position);
    // Held by value so account, auth and the callback stay usable after position is destroyed.
    const ScreenServices kept = ScreenContext::of(position).services(); // the page may go while the user answers
    const std::shared_ptr<Account> account = kept.account;
    AuthClient* auth = kept.auth;
    // Without an account, an AuthClient or a backend client there is no server account to delete.
    if (!account || !auth || !account->client())
        co_return;
    const QString title = ui::tr(position, "Konto dauerhaft löschen?", "Permanently delete your account?");
    const QString question
        = ui::tr(position, "Dein Konto und deine eigenen Listen werden gelöscht. Andere behalten ihre eigenen Listen.",
            "Your account and owned lists will be deleted. Other people keep their own lists.");
    const QString accepting = ui::tr(position, "Konto löschen", "Delete account");
    const bool sure = co_await ui::confirm(position, title, question, accepting, ui::ConfirmTone::destructive);
    if (!sure || !screen.alive())
        co_return;
    // true forces the account password even where the system check is available.
    const bool proven = co_await authorize(position, accepting, true);
    // false means the password prompt was cancelled; a wrong password throws instead.
    if (!proven)
        co_return;
    Json parameters = Json::object();
    parameters["p_device"] = account->device();
    parameters["p_user"] = account->userId();
    // Any failure or the 15-second timeout throws here, before anything on the device is touched.
    co_await account->client()->rpc(
        QStringLiteral("pw_delete_account"), std::move(parameters), std::chrono::milliseconds(15000));
    // The account is gone on the server: nothing of it stays here.
    if (screen.alive())
        co_await ScreenContext::of(position).repository().eraseOnDevice();
    // The on-device erase above needs the screen's repository and so runs only while it is alive;
    // forgetting the account, the callback and the sign-out use the kept copies and always run.
    co_await account->forget();
    // The account is gone, so no device of it may stay signed in.
    if (kept.accountDeleted)
        kept.accountDeleted();
    // Global scope ends the sessions of every device, not just this one.
    co_await auth->signOut(AuthClient::Scope::global);
}

} // namespace pw
