/*
 * Approves a new device from this one. It reads a pairing code, asks the account which device the
 * code belongs to, shows that device's name and platform for the user's consent, and only then
 * approves the same code. Without an account, on cancel, or once the widget is gone it stops
 * quietly; errors from inspectApproval and approve reach the caller.
 */
#include "features/settings/approve_device.h"

#include "core/account/account.h"
#include "core/common/lifetime_guard.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/ask_text.h"
#include "shared/ui/confirm.h"
#include "shared/ui/message.h"
#include "shared/ui/tr.h"

#include <QWidget>

namespace pw {

QCoro::Task<> approveDevice(QWidget* position)
{
    const LifetimeGuard screen(position);
    const std::shared_ptr<Account> account = ScreenContext::of(position).services().account;
    // Without an account in the screen context there is nothing to approve, so no dialog opens.
    if (!account)
        co_return;
    ui::AskTextOptions options;
    options.lines = 3;
    options.suggestions = false;
    const QString title = ui::tr(position, "Gerät freigeben", "Approve a device");
    const QString label = ui::tr(position, "Kopplungscode des neuen Geräts", "Pairing code from the new device");
    const std::optional<QString> code = co_await ui::askText(position, title, label, options);
    // Cancelling or a closed screen ends the flow before anything is sent for this code.
    if (!code || !screen.alive())
        co_return;
    const Json device = co_await account->inspectApproval(*code);
    if (!screen.alive())
        co_return;
    const QString name = QString::fromUtf8(textMember(device, "name"));
    const QString platform = QString::fromUtf8(textMember(device, "platform"));
    // A device named Laptop on linux reads "Laptop (linux)" in the question below.
    const QString who = name + QStringLiteral(" (") + platform + QStringLiteral(")");
    const QString approvalTitle = ui::tr(position, "Gerätefreigabe bestätigen", "Confirm device approval");
    const QString question
        = ui::tr(position, "Erlaube %1 Zugriff auf deinen Tresor.", "Allow %1 to access your vault.").arg(who);
    const bool allowed = co_await ui::confirm(position, approvalTitle, question);
    if (!allowed || !screen.alive())
        co_return;
    // Approves the same code that was inspected, only after the user agreed.
    co_await account->approve(*code);
    if (screen.alive())
        ui::message(position,
            ui::tr(position, "Gerät freigegeben. Das neue Gerät öffnet die Listen automatisch.",
                "Device approved. The new device opens your lists automatically."));
}

} // namespace pw
