#include "features/lists/invitations.h"

#include "core/security/vault_crypto.h"
#include "core/sync/list_repository.h"
#include "features/auth/account.h"
#include "features/auth/safety_code_dialog.h"
#include "features/lists/sharing_flows.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/list_row.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace pw {

namespace {

// The invitation the user picks, none when the dialog is dismissed.
QCoro::Task<JsonRef> chooseInvitation(QWidget* screen, const std::vector<JsonRef>& invitations)
{
    const ui::DialogFrame frame =
        ui::dialogFrame(screen, QStringLiteral("invitationsDialog"), ui::tr(screen, "Einladungen", "Invitations"), QString());
    frame.cancel->setObjectName(QStringLiteral("invitationsDialogClose"));
    frame.cancel->setText(ui::tr(screen, "Schließen", "Close"));
    frame.dialog->setMinimumWidth(420);
    auto chosen = std::make_shared<JsonRef>();
    if (invitations.empty()) {
        auto* none = new QLabel(ui::tr(screen, "Keine offenen Einladungen.", "No pending invitations."));
        none->setObjectName(QStringLiteral("noInvitations"));
        none->setProperty("role", "muted");
        frame.body->addWidget(none);
    }
    for (const JsonRef& invitation : invitations) {
        auto* row = new ui::ListRow(QStringLiteral("mail"), roleLabel(screen, std::string(textMember(*invitation, "role"))),
                                    QMargins(16, 6, 16, 6));
        row->setObjectName(QStringLiteral("invitation"));
        auto* inviter = new QLabel(QString::fromUtf8(textMember(*invitation, "owner_id")));
        inviter->setProperty("role", "muted");
        inviter->setTextInteractionFlags(Qt::NoTextInteraction);
        inviter->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The inviter's id below the role: the invitation names nobody more readably.
        if (auto* layout = qobject_cast<QBoxLayout*>(row->layout())) {
            auto* label = layout->itemAt(1)->widget();
            auto* text = new QVBoxLayout;
            text->setSpacing(0);
            layout->removeWidget(label);
            text->addWidget(label);
            text->addWidget(inviter);
            layout->insertLayout(1, text, 1);
        }
        row->setMinimumHeight(64);
        QObject::connect(row, &QPushButton::clicked, frame.dialog, [dialog = frame.dialog, chosen, invitation] {
            *chosen = invitation;
            dialog->accept();
        });
        frame.body->addWidget(row);
    }
    const QPointer<QDialog> shown(frame.dialog);
    const int code = co_await ui::showModal(frame.dialog);
    if (shown)
        shown->deleteLater();
    co_return code == QDialog::Accepted ? *chosen : JsonRef();
}

enum class Answer { later, decline, verify };

QCoro::Task<Answer> askWhatToDo(QWidget* screen)
{
    const ui::DialogFrame frame = ui::dialogFrame(screen, QStringLiteral("sharedListDialog"),
                                                  ui::tr(screen, "Geteilte Liste", "Shared list"),
                                                  ui::tr(screen, "Code prüfen", "Verify code"));
    frame.cancel->setObjectName(QStringLiteral("sharedListDialogLater"));
    frame.accept->setObjectName(QStringLiteral("sharedListDialogVerify"));
    frame.cancel->setText(ui::tr(screen, "Später", "Later"));
    auto* text = new QLabel(ui::tr(screen, "Bestätige die Identität der Person, die dich eingeladen hat, um die Liste zu öffnen.",
                                   "Verify the identity of the person who invited you to open the list."));
    text->setWordWrap(true);
    frame.body->addWidget(text);
    auto* decline = new QPushButton(ui::tr(screen, "Ablehnen", "Decline"));
    decline->setObjectName(QStringLiteral("sharedListDialogDecline"));
    decline->setAutoDefault(false);
    if (auto* buttons = qobject_cast<QDialogButtonBox*>(frame.cancel->parentWidget()))
        buttons->addButton(decline, QDialogButtonBox::ActionRole);
    constexpr int declined = 2;
    QObject::connect(decline, &QPushButton::clicked, frame.dialog, [dialog = frame.dialog] { dialog->done(declined); });
    const QPointer<QDialog> shown(frame.dialog);
    const int code = co_await ui::showModal(frame.dialog);
    if (shown)
        shown->deleteLater();
    co_return code == QDialog::Accepted ? Answer::verify : code == declined ? Answer::decline : Answer::later;
}

} // namespace

QCoro::Task<> reviewInvitations(QWidget* screen, ListRepository& repository)
{
    const QPointer<QWidget> guard(screen);
    const JsonRef invitation = co_await chooseInvitation(screen, repository.invitations());
    if (!guard || !invitation)
        co_return;
    const Answer answer = co_await askWhatToDo(screen);
    if (!guard || answer == Answer::later)
        co_return;
    if (answer == Answer::decline) {
        Json data = Json::object();
        data["id"] = std::string(textMember(*invitation, "id"));
        co_await repository.command("decline", std::move(data));
        co_return;
    }
    const QString expected = QString::fromStdString(repository.account().crypto().fingerprint(
        std::string(textMember(*invitation, "owner_id")), invitation->value("owner_keys", Json())));
    const QString instructions = ui::tr(screen,
        "Bitte die Person, die dich eingeladen hat, in Pemberwick „Einstellungen → Sicherheit → Mein "
        "Sicherheitscode“ zu öffnen. Scanne dort den QR-Code oder lass dir den Code über einen separaten Kanal "
        "geben und trage ihn unten ein.",
        "Ask the person who invited you to open Settings → Security → My safety code in Pemberwick. Scan their "
        "QR code or ask them to share their code through a separate channel and enter it below.");
    const QString title = ui::tr(screen, "Einladende Person bestätigen", "Verify the sender");
    const bool matches = co_await safetyCodeMatches(screen, expected, instructions, title);
    if (!guard || !matches)
        co_return;
    co_await repository.accept(*invitation);
}

} // namespace pw
