/*
 * Shows the repository's conflicts in a modal dialog. Each refused change gets a row with a
 * general label, the server's reason and a Discard button. Discard records that change and accepts
 * the dialog. After the dialog closes, that one change is discarded through the repository, unless
 * the screen is gone or the dialog was closed otherwise. The dialog is deleted once the modal
 * returns.
 */
#include "features/lists/pending_changes.h"

#include "core/common/errors.h"
#include "core/sync/list_repository.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/modal.h"
#include "shared/ui/problem.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace pw {

namespace {

QString whatChanged(const QWidget* position, const PendingChange& change)
{
    // The change's kind is read from its body's "action"; rfind with position 0 is a prefix test.
    const std::string action = change.body.value("action", std::string());
    if (action.rfind("item_", 0) == 0)
        return ui::tr(position, "Änderung an einem Eintrag", "Change to an item");
    if (action.rfind("list_", 0) == 0 || action == "create")
        return ui::tr(position, "Änderung an einer Liste", "Change to a list");
    return ui::tr(position, "Änderung", "Change");
}

} // namespace

QCoro::Task<> reviewConflicts(QWidget* screen, ListRepository& repository)
{
    const QPointer<QWidget> guard(screen);
    const ui::DialogFrame frame = ui::dialogFrame(screen, QStringLiteral("conflictsDialog"),
                                                  ui::tr(screen, "Änderungen prüfen", "Review changes"), QString());
    frame.accept->hide();
    frame.cancel->setObjectName(QStringLiteral("conflictsDialogClose"));
    frame.cancel->setText(ui::tr(screen, "Schließen", "Close"));
    frame.dialog->setMinimumWidth(440);
    // Shared so every button's lambda and the coroutine see the same slot; it stays empty unless a
    // Discard button was clicked.
    auto discard = std::make_shared<std::optional<PendingChange>>();
    for (const PendingChange& change : repository.conflicts()) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(new QLabel(whatChanged(screen, change)));
        auto* why = new QLabel(ui::problem(screen, Error(change.rejection.value_or(""))));
        why->setProperty("role", "muted");
        why->setWordWrap(true);
        text->addWidget(why);
        layout->addLayout(text, 1);
        auto* button = new QPushButton(ui::tr(screen, "Verwerfen", "Discard"));
        button->setObjectName(QStringLiteral("discardConflict"));
        button->setAutoDefault(false);
        // The change is copied into the lambda, so it outlives the loop's reference.
        QObject::connect(button, &QPushButton::clicked, frame.dialog, [dialog = frame.dialog, discard, change] {
            *discard = change;
            dialog->accept();
        });
        layout->addWidget(button, 0, Qt::AlignVCenter);
        frame.body->addWidget(row);
    }
    // The QPointer becomes null if the dialog is destroyed during the await, so deleteLater runs
    // only on a live dialog.
    const QPointer<QDialog> shown(frame.dialog);
    const int code = co_await ui::showModal(frame.dialog);
    if (shown)
        shown->deleteLater();
    // The screen may have gone while the dialog was open; then nothing is discarded.
    if (!guard || code != QDialog::Accepted || !*discard)
        co_return;
    co_await repository.discardConflict(**discard);
}

} // namespace pw
