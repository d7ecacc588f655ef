#include "shared/ui/confirm.h"

#include "shared/ui/modal.h"
#include "shared/ui/theme.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw::ui {

QCoro::Task<bool> confirm(QWidget* position, QString title, QString message, QString action)
{
    // Parented to the screen, so the dialog takes the theme, font and language in force there.
    auto* dialog = new QDialog(position);
    inheritTheme(dialog);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(16);
    auto* text = new QLabel(message, dialog);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = buttons->addButton(ui::tr(position, "Abbrechen", "Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    cancel->setAutoDefault(false);
    const QString accepting = action.isEmpty() ? ui::tr(position, "Bestätigen", "Confirm") : action;
    auto* accept = buttons->addButton(accepting, QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("confirmAccept"));
    accept->setDefault(true);
    accept->setProperty("role", "filled");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    const QPointer<QDialog> shown(dialog);
    const int code = co_await showModal(dialog);
    if (shown)
        shown->deleteLater();
    co_return code == QDialog::Accepted;
}

} // namespace pw::ui
