/*
 * Shows the account's own safety code in a modal dialog, both as a QR code and as selectable
 * monospace text, with a button that copies it. The code is the fingerprint of the user id and of
 * the public keys derived from the master key. It is computed once, before the dialog opens. The
 * frame's accept button is rewired to copy instead of closing, so only the cancel button,
 * relabelled Close, ends the modal.
 */
#include "features/settings/own_safety_code.h"

#include "core/account/account.h"
#include "core/security/vault_crypto.h"
#include "features/auth/safety_code_qr.h"
#include "platform/clipboard.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/message.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

QCoro::Task<> showOwnSafetyCode(QWidget* position)
{
    const ScreenServices& services = ScreenContext::of(position).services();
    // Without an account, as in local mode, there is no code to show and the action ends silently.
    if (!services.account)
        co_return;
    const Account& account = *services.account;
    Clipboard& clipboard = services.clipboard; // the shell's: it outlives the page
    const VaultCrypto& crypto = account.crypto();
    const Json keys = crypto.publicKeys(account.masterKey(), account.userId()); // "locked" without the key
    // The same string feeds the QR code, the label and the clipboard, so all three always agree.
    const QString code = QString::fromStdString(crypto.fingerprint(account.userId(), keys));

    const ui::DialogFrame frame = ui::dialogFrame(position, QStringLiteral("ownSafetyCodeDialog"),
        ui::tr(position, "Dein Sicherheitscode", "Your safety code"), ui::tr(position, "Kopieren", "Copy"));
    frame.accept->setObjectName(QStringLiteral("copySafetyCode"));
    frame.cancel->setText(ui::tr(position, "Schließen", "Close"));
    auto* text = new QLabel(ui::tr(position,
        "Zeige der anderen Person diesen QR-Code zum Scannen. Alternativ kannst du den "
        "Sicherheitscode kopieren und über einen separaten Kanal weitergeben.",
        "Show this QR code to the other person so they can scan it. You can also copy the "
        "safety code and share it through a separate channel."));
    text->setWordWrap(true);
    text->setProperty("role", "muted");
    frame.body->addWidget(text);
    // Parented to the dialog, so the QR widget is destroyed together with it.
    frame.body->addWidget(new SafetyCodeQr(code, frame.dialog), 0, Qt::AlignHCenter);
    auto* shown = new QLabel(code);
    shown->setObjectName(QStringLiteral("ownSafetyCode"));
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignHCenter);
    // The text stays selectable, so the code can also be copied by hand.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont digits = shown->font();
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    shown->setFont(digits);
    frame.body->addWidget(shown);
    // Copying keeps the dialog open.
    if (auto* box = qobject_cast<QDialogButtonBox*>(frame.accept->parentWidget()))
        QObject::disconnect(box, &QDialogButtonBox::accepted, frame.dialog, &QDialog::accept);
    // Runs on every click. The dialog is the connection's context, so the slot is dropped with the
    // dialog. `code` is captured by value.
    QObject::connect(frame.accept, &QPushButton::clicked, frame.dialog, [&clipboard, code, dialog = frame.dialog] {
        clipboard.setText(code);
        // The confirmation is shown over the dialog, which stays open.
        ui::message(dialog, ui::tr(dialog, "Code kopiert.", "Code copied."));
    });
    // Returns once the user closes the dialog.
    co_await ui::showModal(frame.dialog);
}

} // namespace pw
