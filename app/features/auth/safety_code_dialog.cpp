/*
 * Shows a modal asking for another person's safety code and compares it with the code displayed
 * here. askSafetyCode builds a scrollable body with the caller's message and a three-line entry
 * field, mirrors every edit and, after acceptance, returns the normalised entry. safetyCodeMatches
 * wraps it, normalises the expected code the same way and says so on a mismatch.
 */
#include "features/auth/safety_code_dialog.h"

#include "core/account/safety_code.h"
#include "core/common/lifetime_guard.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/message.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace pw {

QCoro::Task<std::optional<QString>> askSafetyCode(QWidget* position, QString message, QString title)
{
    const ui::DialogFrame frame = ui::dialogFrame(
        position, QStringLiteral("safetyCodeDialog"), title, ui::tr(position, "Code prüfen", "Verify code"));
    QDialog* dialog = frame.dialog;
    dialog->setMinimumWidth(420);

    // The body scrolls when the window is short.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* instruction = new QLabel(message);
    instruction->setWordWrap(true);
    instruction->setProperty("role", "muted");
    column->addWidget(instruction);
    auto* caption = new QLabel(ui::tr(position, "Sicherheitscode", "Safety code"));
    column->addWidget(caption);
    auto* field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("safetyCodeField"));
    // No predictive text and no automatic capitals, so the input method does not alter a typed
    // code.
    field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Tab moves the focus to the buttons instead of inserting a tab character into the code.
    field->setTabChangesFocus(true);
    const QFontMetrics metrics(field->font());
    // Three text lines plus frame and document margin on each side; e.g. line spacing 17, frame 1
    // and margin 4 give 51 + 2 + 8 = 61 pixels.
    field->setFixedHeight(metrics.lineSpacing() * 3 + 2 * field->frameWidth()
        + 2 * static_cast<int>(field->document()->documentMargin()));
    caption->setBuddy(field);
    column->addWidget(field);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    frame.body->addWidget(scroll);
    field->setFocus();

    // The entry is mirrored into a shared string on each change, so the result is read after the
    // modal ends without touching the field.
    auto entered = std::make_shared<QString>();
    QObject::connect(
        field, &QPlainTextEdit::textChanged, dialog, [field, entered] { *entered = field->toPlainText(); });

    const int code = co_await ui::showModal(dialog);
    // Cancel, Escape or any other non-accepting close ends with no value and skips normalisation.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    std::optional<QString> answer = normalizeSafetyCode(*entered);
    co_return answer;
}

QCoro::Task<bool> safetyCodeMatches(QWidget* screen, QString expected, QString message, QString title)
{
    // The guard is checked before comparing, so no message is shown on a screen that has gone.
    const LifetimeGuard guard(screen);
    const std::optional<QString> entered = co_await askSafetyCode(screen, std::move(message), std::move(title));
    if (!guard.alive() || !entered)
        co_return false;
    // Both sides pass through normalizeSafetyCode, so only differences that the normaliser keeps
    // make the codes unequal.
    if (*entered == normalizeSafetyCode(expected))
        co_return true;
    ui::message(screen, ui::tr(screen, "Der Sicherheitscode stimmt nicht überein.", "The safety code does not match."));
    co_return false;
}

} // namespace pw
