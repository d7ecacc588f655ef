/*
 * Runs the flow for a pending list invitation: a picker lists the invitations, a second dialog
 * asks whether to decline, wait or go on, and going on leads through personConfirmed to accepting.
 * reviewInvitations chains these steps as coroutines. After each awaited step a LifetimeGuard on
 * the screen is checked, and the flow stops if the screen is gone. A prior verification of the
 * inviter's keys changes only the second dialog's wording and its accept button; every accepting
 * path still awaits personConfirmed before calling accept.
 */
#include "features/lists/invitations.h"

#include "core/common/lifetime_guard.h"
#include "core/sync/known_people.h"
#include "core/sync/list_repository.h"
#include "features/lists/person_label.h"
#include "features/lists/sharing_flows.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/list_row.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace pw {

namespace {

// The list's name as the inviter sealed it, else a neutral name.
QString invitationTitle(QWidget* screen, const ListRepository& repository, const Json& invitation)
{
    // An empty sealed name counts as no name.
    const std::optional<std::string> name = repository.invitationName(invitation);
    if (name && !name->empty())
        return QString::fromStdString(*name);
    return ui::tr(screen, "Eine geteilte Liste", "A shared list");
}

// Who invited: the inviter's address, or the user id when the server named none.
QString inviterText(const Json& invitation)
{
    const auto email = invitation.find("owner_email");
    // The address is used only when owner_email is a non-empty string; otherwise the text comes
    // from owner_id.
    if (email != invitation.end() && email->is_string() && !email->get_ref<const std::string&>().empty())
        return QString::fromStdString(email->get<std::string>());
    return QString::fromUtf8(textMember(invitation, "owner_id"));
}

// The invitation the user picks, none when the dialog is dismissed.
QCoro::Task<JsonRef> chooseInvitation(QWidget* screen, const ListRepository& repository,
                                      const std::vector<JsonRef>& invitations)
{
    const ui::DialogFrame frame =
        ui::dialogFrame(screen, QStringLiteral("invitationsDialog"), ui::tr(screen, "Einladungen", "Invitations"), QString());
    // Only the cancel button is renamed here. Picking a row is what accepts the dialog.
    frame.cancel->setObjectName(QStringLiteral("invitationsDialogClose"));
    frame.cancel->setText(ui::tr(screen, "Schließen", "Close"));
    frame.dialog->setMinimumWidth(420);
    // The chosen invitation is held in a shared_ptr that each row's lambda copies, so a row's
    // click can write it and the awaited code can still read it.
    auto chosen = std::make_shared<JsonRef>();
    // With no invitations, the muted line stands in for the rows, and the dialog can only be
    // closed.
    if (invitations.empty()) {
        auto* none = new QLabel(ui::tr(screen, "Keine offenen Einladungen.", "No pending invitations."));
        none->setObjectName(QStringLiteral("noInvitations"));
        none->setProperty("role", "muted");
        frame.body->addWidget(none);
    }
    for (const JsonRef& invitation : invitations) {
        // The name and the address come from another person and the server: plain text, elided.
        auto* row = new ui::ListRow(QStringLiteral("mail"), QString(), QMargins(16, 6, 16, 6));
        row->setObjectName(QStringLiteral("invitation"));
        auto* title = new PersonLabel(invitationTitle(screen, repository, *invitation));
        title->setObjectName(QStringLiteral("invitationList"));
        auto* inviter = new PersonLabel(inviterText(*invitation));
        inviter->setObjectName(QStringLiteral("invitationInviter"));
        inviter->setProperty("role", "muted");
        auto* role = new QLabel(roleLabel(screen, std::string(textMember(*invitation, "role"))));
        role->setProperty("role", "muted");
        // The labels let mouse events through, so a click anywhere on them reaches the row's
        // button.
        for (QLabel* label : {static_cast<QLabel*>(title), static_cast<QLabel*>(inviter), role})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The row's own label shows rich text and never elides: its place goes to the three lines.
        if (auto* layout = qobject_cast<QBoxLayout*>(row->layout())) {
            // This relies on ListRow's layout: item 1 must be a box layout whose item 0 is the
            // row's own label. If the layout differs, the three labels are not added.
            if (auto* texts = qobject_cast<QBoxLayout*>(layout->itemAt(1)->layout())) {
                if (QWidget* own = texts->itemAt(0)->widget())
                    own->hide();
                texts->addWidget(title);
                texts->addWidget(inviter);
                texts->addWidget(role);
            }
        }
        // The accessible texts use the full texts, because the labels on screen may be elided.
        row->setAccessibleName(title->fullText());
        row->setAccessibleDescription(inviter->fullText() + QStringLiteral(" · ") + role->text());
        row->setMinimumHeight(72);
        // Each row keeps its own JsonRef by value, so the lambda records exactly the invitation of
        // the clicked row.
        QObject::connect(row, &QPushButton::clicked, frame.dialog, [dialog = frame.dialog, chosen, invitation] {
            *chosen = invitation;
            dialog->accept();
        });
        frame.body->addWidget(row);
    }
    const int code = co_await ui::showModal(frame.dialog);
    // A dismissed dialog yields an empty JsonRef, which reviewInvitations treats as no choice.
    co_return code == QDialog::Accepted ? *chosen : JsonRef();
}

enum class Answer { later, decline, verify };

// `verified`: the user compared this inviter's code before and the keys are the same, so accepting needs no code.
QCoro::Task<Answer> askWhatToDo(QWidget* screen, bool verified)
{
    const QString acceptText = verified ? ui::tr(screen, "Annehmen", "Accept") : ui::tr(screen, "Code prüfen", "Verify code");
    const ui::DialogFrame frame = ui::dialogFrame(screen, QStringLiteral("sharedListDialog"),
                                                  ui::tr(screen, "Geteilte Liste", "Shared list"), acceptText);
    frame.cancel->setObjectName(QStringLiteral("sharedListDialogLater"));
    frame.accept->setObjectName(QStringLiteral("sharedListDialogVerify"));
    frame.cancel->setText(ui::tr(screen, "Später", "Later"));
    auto* text = new QLabel(verified
            ? ui::tr(screen, "Du hast den Sicherheitscode dieser Person bereits geprüft.",
                  "You already verified this person's safety code.")
            : ui::tr(screen, "Bestätige die Identität der Person, die dich eingeladen hat, um die Liste zu öffnen.",
                  "Verify the identity of the person who invited you to open the list."));
    text->setWordWrap(true);
    frame.body->addWidget(text);
    auto* decline = new QPushButton(ui::tr(screen, "Ablehnen", "Decline"));
    decline->setObjectName(QStringLiteral("sharedListDialogDecline"));
    decline->setAutoDefault(false);
    // Decline is added only when the cancel button sits in a QDialogButtonBox.
    if (auto* buttons = qobject_cast<QDialogButtonBox*>(frame.cancel->parentWidget()))
        buttons->addButton(decline, QDialogButtonBox::ActionRole);
    // 2 is a result code that is neither Accepted (1) nor Rejected (0), so the awaited code tells
    // the three buttons apart. Later, Escape and closing all give Rejected, which means later.
    constexpr int declined = 2;
    QObject::connect(decline, &QPushButton::clicked, frame.dialog, [dialog = frame.dialog] { dialog->done(declined); });
    const int code = co_await ui::showModal(frame.dialog);
    co_return code == QDialog::Accepted ? Answer::verify : code == declined ? Answer::decline : Answer::later;
}

} // namespace

QCoro::Task<> reviewInvitations(QWidget* screen)
{
    // The guard is taken before the first await, because each await may outlive the screen.
    const LifetimeGuard guard(screen);
    // This reference is used only before the first await; later steps fetch the repository again
    // through ScreenContext::of, after the guard check.
    const ListRepository& shown = ScreenContext::of(screen).repository();
    const std::vector<JsonRef> invitations = shown.invitations();
    const JsonRef invitation = co_await chooseInvitation(screen, shown, invitations);
    if (!guard.alive() || !invitation)
        co_return;
    const std::string ownerId(textMember(*invitation, "owner_id"));
    // A missing owner_keys gives a null Json, which verificationOf then checks against the trusted
    // keys.
    const Json ownerKeys = invitation->value("owner_keys", Json());
    const Verification verification
        = verificationOf(ScreenContext::of(screen).repository().trusted(), ownerId, ownerKeys);
    const Answer answer = co_await askWhatToDo(screen, verification == Verification::done);
    if (!guard.alive() || answer == Answer::later)
        co_return;
    if (answer == Answer::decline) {
        Json data = Json::object();
        // Declining sends only the invitation's id.
        data["id"] = std::string(textMember(*invitation, "id"));
        co_await ScreenContext::of(screen).repository().command("decline", std::move(data));
        co_return;
    }
    const QString instructions = ui::tr(screen,
        "Bitte die Person, die dich eingeladen hat, in Pemberwick „Einstellungen → Sicherheit → Mein "
        "Sicherheitscode“ zu öffnen. Scanne dort den QR-Code oder lass dir den Code über einen separaten Kanal "
        "geben und trage ihn unten ein.",
        "Ask the person who invited you to open Settings → Security → My safety code in Pemberwick. Scan their "
        "QR code or ask them to share their code through a separate channel and enter it below.");
    const QString title = ui::tr(screen, "Einladende Person bestätigen", "Verify the sender");
    const bool confirmed = co_await personConfirmed(screen, ownerId, ownerKeys, instructions, title);
    if (!guard.alive() || !confirmed)
        co_return;
    // Accepting passes the whole invitation record to the repository.
    co_await ScreenContext::of(screen).repository().accept(*invitation);
}

} // namespace pw
