/*
 * Dialog flows for sharing a list: role labels, the role picker, the safety-code check of a
 * person's keys, and the invitation that chains them. inviteToList asks for an address, looks the
 * recipient up through the repository, asks for a role, confirms the recipient's keys and then
 * calls verifyAndInvite. A LifetimeGuard on the screen is checked after each await, so nothing
 * touches a widget that is gone. Errors from the repository calls are not caught here and reach
 * the caller.
 */
#include "features/lists/sharing_flows.h"

#include "core/account/account.h"
#include "core/common/lifetime_guard.h"
#include "core/model/list_rights.h"
#include "core/security/vault_crypto.h"
#include "core/sync/known_people.h"
#include "core/sync/list_repository.h"
#include "features/auth/safety_code_dialog.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/ask_text.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/list_row.h"
#include "shared/ui/message.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace pw {

QString roleLabel(const QWidget* position, const std::string& role)
{
    if (role == "owner")
        return ui::tr(position, "Besitzer", "Owner");
    if (role == "editor")
        return ui::tr(position, "Bearbeiter", "Editor");
    // Any other role string, the empty one included, shows as Viewer.
    return ui::tr(position, "Betrachter", "Viewer");
}

namespace {

QString keysChangedNote(const QWidget* position, Verification verification)
{
    // Only keysChanged gets a note; its trailing space joins it to the instructions that follow.
    if (verification != Verification::keysChanged)
        return QString();
    return ui::tr(position,
        "Die Schlüssel dieser Person haben sich geändert, seit du ihren Sicherheitscode geprüft hast. ",
        "This person's keys changed since you verified their safety code. ");
}

} // namespace

QCoro::Task<bool> personConfirmed(QWidget* screen, std::string userId, Json keys, QString instructions,
                                  QString title)
{
    const ListRepository& repository = ScreenContext::of(screen).repository();
    const Verification verification = verificationOf(repository.trusted(), userId, keys);
    // done means these exact keys were verified before, so no dialog opens.
    if (verification == Verification::done)
        co_return true;
    // The expected code is computed on this device from userId and keys; safetyCodeMatches
    // compares what the user enters against it.
    const QString expected = QString::fromStdString(repository.account().crypto().fingerprint(userId, keys));
    const QString message = keysChangedNote(screen, verification) + instructions;
    co_return co_await safetyCodeMatches(screen, expected, message, title);
}

bool canInviteToList(bool withBackend, const ListViewData& list)
{
    return withBackend && allows(list, ListAction::invite);
}

QCoro::Task<std::optional<std::string>> askRole(QWidget* position)
{
    const ui::DialogFrame frame = ui::dialogFrame(position, QStringLiteral("roleDialog"),
                                                  ui::tr(position, "Berechtigung", "Permission"), QString());
    frame.cancel->setObjectName(QStringLiteral("roleDialogClose"));
    // Shared by the coroutine and both click handlers; an empty string means that no row was
    // clicked.
    auto chosen = std::make_shared<std::string>();
    // The role pointers refer to string literals, so the copies captured by the handlers stay
    // valid after the loop.
    for (const char* role : {"editor", "viewer"}) {
        auto* row = new ui::ListRow(role == std::string("editor") ? QStringLiteral("edit") : QStringLiteral("visibility"),
                                    roleLabel(position, role));
        row->setObjectName(QStringLiteral("role_") + QString::fromLatin1(role));
        QObject::connect(row, &QPushButton::clicked, frame.dialog, [dialog = frame.dialog, chosen, role] {
            *chosen = role;
            dialog->accept();
        });
        frame.body->addWidget(row);
    }
    const int code = co_await ui::showModal(frame.dialog);
    // A dismissed dialog and an accepted one with no row chosen both give no role.
    if (code != QDialog::Accepted || chosen->empty())
        co_return std::nullopt;
    std::optional<std::string> role = *chosen;
    co_return role;
}

QCoro::Task<> inviteToList(QWidget* screen, std::string listId)
{
    // The screen may close during any await below; every later step checks the guard first.
    const LifetimeGuard guard(screen);
    ui::AskTextOptions options;
    options.suggestions = false;
    const QString title = ui::tr(screen, "Person einladen", "Invite someone");
    const QString label = QStringLiteral("E-Mail");
    const std::optional<QString> email = co_await ui::askText(screen, title, label, options);
    // Cancelling or sending an empty address ends the flow silently, before any lookup.
    if (!guard.alive() || !email || email->isEmpty())
        co_return;
    Json request = Json::object();
    request["list_id"] = listId;
    request["email"] = email->toStdString();
    const Json recipient = co_await ScreenContext::of(screen).repository().access("lookup", std::move(request));
    if (!guard.alive())
        co_return;
    // Any lookup answer other than a JSON object counts as no account to share with.
    if (!recipient.is_object()) {
        ui::message(screen, ui::tr(screen, "Für diese Adresse ist kein freigabefähiges Konto verfügbar.",
                                   "No eligible account is available for that address."));
        co_return;
    }
    const std::optional<std::string> role = co_await askRole(screen);
    if (!guard.alive() || !role)
        co_return;
    const std::string userId(textMember(recipient, "user_id"));
    // Missing keys become a null Json, which personConfirmed then checks like any other value.
    const Json keys = recipient.value("public_keys", Json());
    const QString instructions = ui::tr(screen,
        "Bitte die andere Person, in Pemberwick „Einstellungen → Sicherheit → Mein Sicherheitscode“ zu öffnen. "
        "Scanne dort den QR-Code oder lass dir den Code über einen separaten Kanal geben und trage ihn unten ein.",
        "Ask the other person to open Settings → Security → My safety code in Pemberwick. Scan their QR code or "
        "ask them to share their code through a separate channel and enter it below.");
    const QString verifyTitle = ui::tr(screen, "Identität des Empfängers prüfen", "Verify the recipient");
    const bool confirmed = co_await personConfirmed(screen, userId, keys, instructions, verifyTitle);
    if (!guard.alive() || !confirmed)
        co_return;
    // The whole lookup answer goes along, not only the user id and keys confirmed above.
    co_await ScreenContext::of(screen).repository().verifyAndInvite(listId, recipient, *role);
    if (guard.alive())
        ui::message(screen, ui::tr(screen, "Einladung gesendet.", "Invitation sent."));
}

} // namespace pw
