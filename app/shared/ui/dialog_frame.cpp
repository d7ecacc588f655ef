#include "shared/ui/dialog_frame.h"

#include "shared/ui/elided_label.h"
#include "shared/ui/theme.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw::ui {

namespace {

constexpr int dialogWidth = 360;

} // namespace

DialogFrame dialogFrame(QWidget* position, const QString& name, const QString& title, const QString& acceptText)
{
    auto* dialog = new QDialog(position);
    inheritTheme(dialog);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(dialogWidth);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(16);
    auto* headline = new ElidedLabel(title, 0, dialog);
    headline->setObjectName(name + QStringLiteral("Title"));
    headline->setProperty("role", "title");
    layout->addWidget(headline);
    auto* body = new QVBoxLayout;
    body->setSpacing(8);
    layout->addLayout(body);

    // Roles are set before the buttons join the box, which polishes them. A dialog without an accepting action has
    // none in its box: the box shows every button it holds again whenever it lays them out (on a theme switch, say).
    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = new QPushButton(acceptText.isEmpty() ? ui::tr(position, "Schließen", "Close")
                                                        : ui::tr(position, "Abbrechen", "Cancel"));
    cancel->setObjectName(name + QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    QPushButton* accept = nullptr;
    if (!acceptText.isEmpty()) {
        accept = new QPushButton(acceptText);
        accept->setObjectName(name + QStringLiteral("Accept"));
        accept->setProperty("role", "filled");
        accept->setDefault(true);
        buttons->addButton(accept, QDialogButtonBox::AcceptRole);
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    return {dialog, body, cancel, accept};
}

} // namespace pw::ui
