/*
 * Runs the owner's members dialog for one list as a coroutine. It fetches the list's members and
 * then its pending invitations through the repository's access call, and only then builds one row
 * per member with a menu and one row per invitation with a withdraw button. Every menu entry and
 * button writes the same shared Choice and accepts the dialog, so at most one change is carried
 * out once the modal returns. A withdrawal cancels the invitation, a revocation is confirmed
 * first, and a role change rotates the list. A lifetime guard on the screen is checked after each
 * await before the screen is used again.
 */
#include "features/lists/members_dialog.h"

#include "core/common/lifetime_guard.h"
#include "core/sync/list_repository.h"
#include "features/lists/person_label.h"
#include "features/lists/sharing_flows.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/confirm.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/icon_button.h"
#include "shared/ui/message.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace pw {

namespace {

// A member or invitee by address; by user id when the server named no address.
QString personText(const Json& person)
{
    // The type and emptiness are checked before reading. A missing, non-string or empty "email"
    // therefore falls back to the user id instead of throwing or showing a blank line.
    const auto email = person.find("email");
    if (email != person.end() && email->is_string() && !email->get_ref<const std::string&>().empty())
        return QString::fromStdString(email->get<std::string>());
    return QString::fromUtf8(textMember(person, "user_id"));
}

} // namespace

QCoro::Task<> manageMembers(QWidget* screen, std::string listId)
{
    // The guard is taken before the first await. The screen can be destroyed while a request is
    // out, and everything after each await reaches it through ScreenContext.
    const LifetimeGuard guard(screen);
    Json request = Json::object();
    request["list_id"] = listId;
    const std::string action = "members";
    // Members and invitations are fetched one after the other, and the dialog is built only after
    // both have answered. If either wait outlives the screen, no dialog appears.
    const Json members = co_await ScreenContext::of(screen).repository().access(action, std::move(request));
    if (!guard.alive())
        co_return;
    Json pendingRequest = Json::object();
    pendingRequest["list_id"] = listId;
    const std::string pendingAction = "invited";
    const Json pending = co_await ScreenContext::of(screen).repository().access(pendingAction, std::move(pendingRequest));
    if (!guard.alive())
        co_return;
    // The frame's cancel button becomes "Close". Its only other way out is a row's choice, which
    // accepts the dialog.
    const ui::DialogFrame frame =
        ui::dialogFrame(screen, QStringLiteral("membersDialog"), ui::tr(screen, "Mitglieder", "Members"), QString());
    frame.cancel->setText(ui::tr(screen, "Schließen", "Close"));
    frame.dialog->setMinimumWidth(450);
    struct Choice {
        std::string member;
        std::string what; // "editor", "viewer", "revoke" or "withdraw" (then `member` is the invitation)
    };
    // Shared so that the slots copied into every row and the coroutine after showModal see one
    // object. An empty `member` means nothing was chosen.
    auto choice = std::make_shared<Choice>();
    const std::vector<Json> rows = jsonRows(members);
    if (rows.empty()) {
        auto* none = new QLabel(ui::tr(screen, "Diese Liste hat noch keine Mitglieder.", "This list has no members yet."));
        none->setObjectName(QStringLiteral("noMembers"));
        none->setProperty("role", "muted");
        frame.body->addWidget(none);
    }
    for (const Json& member : rows) {
        const std::string user = std::string(textMember(member, "user_id"));
        const std::string role = std::string(textMember(member, "role"));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("member"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        auto* who = new PersonLabel(personText(member));
        who->setObjectName(QStringLiteral("memberAddress"));
        text->addWidget(who);
        auto* what = new QLabel(roleLabel(screen, role));
        what->setProperty("role", "muted");
        text->addWidget(what);
        layout->addLayout(text, 1);
        auto* menuButton = ui::iconButton(QStringLiteral("more_vert"), ui::tr(screen, "Mitglied ändern", "Change member"),
                                      QStringLiteral("memberMenu"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        auto* menu = new QMenu(menuButton);
        // `menu` and `choice` are captured by reference only while this row is being built. The
        // triggered slot copies `user` and `choice`, and `choose` points to a string literal, so
        // the slot stays valid until the dialog, its context object, goes away.
        const auto offer = [&, dialog = frame.dialog](const QString& label, const char* choose, const char* name) {
            QAction* entry = menu->addAction(label);
            entry->setObjectName(QString::fromLatin1(name));
            QObject::connect(entry, &QAction::triggered, dialog, [dialog, choice, user, choose] {
                *choice = {user, choose};
                dialog->accept();
            });
        };
        // A member whose role is "editor" is offered viewer and revoke, and a "viewer" is offered
        // editor and revoke. Any other role string is offered both roles and revoke.
        if (role != "editor")
            offer(roleLabel(screen, "editor"), "editor", "role_editor");
        if (role != "viewer")
            offer(roleLabel(screen, "viewer"), "viewer", "role_viewer");
        offer(ui::tr(screen, "Zugriff widerrufen", "Revoke access"), "revoke", "revoke");
        menuButton->setMenu(menu);
        layout->addWidget(menuButton);
        frame.body->addWidget(row);
    }
    const std::vector<Json> invited = jsonRows(pending);
    if (!invited.empty()) {
        auto* heading = new QLabel(ui::tr(screen, "Offene Einladungen", "Pending invitations"));
        heading->setObjectName(QStringLiteral("pendingInvitations"));
        heading->setProperty("role", "title");
        frame.body->addWidget(heading);
    }
    for (const Json& invitation : invited) {
        const std::string id = std::string(textMember(invitation, "id"));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("pendingInvitation"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        auto* who = new PersonLabel(personText(invitation));
        who->setObjectName(QStringLiteral("invitedAddress"));
        text->addWidget(who);
        auto* what = new QLabel(roleLabel(screen, std::string(textMember(invitation, "role"))));
        what->setProperty("role", "muted");
        text->addWidget(what);
        layout->addLayout(text, 1);
        auto* withdraw = new QPushButton(ui::tr(screen, "Einladung zurückziehen", "Cancel invitation"));
        withdraw->setObjectName(QStringLiteral("withdrawInvitation"));
        withdraw->setAutoDefault(false);
        // The invitation id goes into `member`, and "withdraw" tells the code after the modal to
        // treat it as an invitation rather than a user.
        QObject::connect(withdraw, &QPushButton::clicked, frame.dialog, [dialog = frame.dialog, choice, id] {
            *choice = {id, "withdraw"};
            dialog->accept();
        });
        layout->addWidget(withdraw);
        frame.body->addWidget(row);
    }
    // Control stays here until the user closes or accepts the dialog.
    const int code = co_await ui::showModal(frame.dialog);
    // Closing, a rejected dialog or an accept with an empty id all end with no change. The last
    // happens when a row's server record had no user_id or id.
    if (!guard.alive() || code != QDialog::Accepted || choice->member.empty())
        co_return;
    // Only the withdrawal shows a message afterwards, and only if the screen still exists.
    if (choice->what == "withdraw") {
        co_await ScreenContext::of(screen).repository().withdrawInvitation(choice->member);
        if (guard.alive())
            ui::message(screen, ui::tr(screen, "Einladung zurückgezogen.", "Invitation cancelled."));
    } else if (choice->what == "revoke") {
        const QString title = ui::tr(screen, "Zugriff widerrufen?", "Revoke access?");
        const QString text = ui::tr(
            screen, "Die Liste erhält einen neuen Schlüssel. Bereits gespeicherte Kopien bleiben beim Empfänger.",
            "The list will get a new key. The recipient retains any copies already saved.");
        const QString accepting = ui::tr(screen, "Widerrufen", "Revoke");
        // Revoking is the one choice that asks first. Declining, or losing the screen meanwhile,
        // leaves the list untouched.
        const bool confirmed = co_await ui::confirm(screen, title, text, accepting, ui::ConfirmTone::destructive);
        if (!confirmed || !guard.alive())
            co_return;
        // A revocation passes the member in the third argument and nothing in the second. Both
        // this and the role change below go through rotate.
        co_await ScreenContext::of(screen).repository().rotate(listId, std::nullopt, choice->member);
    } else {
        // Every remaining choice here is "editor" or "viewer". It is passed as the new role, with
        // the member in the second argument.
        co_await ScreenContext::of(screen).repository().rotate(listId, choice->member, std::nullopt, choice->what);
    }
}

} // namespace pw
