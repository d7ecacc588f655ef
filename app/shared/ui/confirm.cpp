/*
 * Builds a yes/no question on the shared dialog frame, with the message in its body, then suspends
 * until the dialog finishes. The coroutine resumes with the dialog's result code.
 */
#include "shared/ui/confirm.h"

#include "shared/ui/destructive.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/elided_label.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw::ui {

QCoro::Task<bool> confirm(QWidget* position, QString title, QString message, QString action, ConfirmTone tone)
{
    // An empty action falls back to the translated "Confirm". The frame therefore always gets
    // accept text, so frame.accept is never null below.
    const QString accepting = action.isEmpty() ? ui::tr(position, "Bestätigen", "Confirm") : action;
    const DialogFrame frame = dialogFrame(position, QStringLiteral("confirmDialog"), title, accepting);
    QDialog* dialog = frame.dialog;
    frame.cancel->setObjectName(QStringLiteral("confirmCancel"));
    frame.accept->setObjectName(QStringLiteral("confirmAccept"));
    if (tone == ConfirmTone::destructive)
        markDestructive(frame.accept);
    auto* text = new ElidedLabel(message, 0, dialog); // it may name a list
    text->setObjectName(QStringLiteral("confirmText"));
    text->setProperty("role", "muted");
    frame.body->addWidget(text);

    // Only the accept button yields Accepted. Cancel, Escape or closing the window all yield
    // false.
    const int code = co_await showModal(dialog);
    co_return code == QDialog::Accepted;
}

} // namespace pw::ui
