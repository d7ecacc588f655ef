/*
 * Shows a modal prompt with one field and returns what was typed. The field's text is copied into
 * shared storage while the dialog runs and is read once the modal await ends.
 */
#include "shared/ui/ask_text.h"

#include "shared/ui/dialog_frame.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace pw::ui {

namespace {

Qt::InputMethodHints hintsFor(const AskTextOptions& options)
{
    // Secret input wins over `suggestions`: it is hidden and never predicted or capitalised.
    if (options.secret)
        return Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    return options.suggestions ? Qt::ImhNone : Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
}

} // namespace

QCoro::Task<std::optional<QString>> askText(QWidget* position, QString title, QString label, AskTextOptions options)
{
    const DialogFrame frame =
        dialogFrame(position, QStringLiteral("askTextDialog"), title, ui::tr(position, "Weiter", "Continue"));
    QDialog* dialog = frame.dialog;
    frame.cancel->setObjectName(QStringLiteral("askTextCancel"));
    frame.accept->setObjectName(QStringLiteral("askTextContinue"));
    auto* caption = new QLabel(label, dialog);
    frame.body->addWidget(caption);

    // Kept as the user types, so the answer survives the dialog's deletion.
    auto current = std::make_shared<QString>(options.initial);
    // Each copy of the lambda holds the shared string, so it lives on after the dialog and its
    // field are deleted.
    auto remember = [current](const QString& text) { *current = text; };
    QWidget* field = nullptr;
    // A secret always gets a single-line password field, even when `lines` asks for more.
    if (options.lines <= 1 || options.secret) {
        auto* line = new QLineEdit(options.initial, dialog);
        line->setEchoMode(options.secret ? QLineEdit::Password : QLineEdit::Normal);
        QObject::connect(line, &QLineEdit::textChanged, dialog, remember);
        field = line;
    } else {
        auto* area = new QPlainTextEdit(options.initial, dialog);
        const QFontMetrics metrics(area->font());
        // The height fits exactly `lines` lines: for example, line spacing 20, 3 lines, frame 1
        // and margin 4 give 60 + 2 + 8 = 70.
        area->setFixedHeight(metrics.lineSpacing() * options.lines + 2 * area->frameWidth() +
                             2 * static_cast<int>(area->document()->documentMargin()));
        auto rememberArea = [area, remember] { remember(area->toPlainText()); };
        QObject::connect(area, &QPlainTextEdit::textChanged, dialog, rememberArea);
        field = area;
    }
    field->setObjectName(QStringLiteral("askTextField"));
    field->setInputMethodHints(hintsFor(options));
    // The caption is the field's buddy, so its mnemonic moves focus to the field.
    caption->setBuddy(field);
    frame.body->addWidget(field);
    field->setFocus();

    const int code = co_await showModal(dialog);
    // Any result but Accepted, including the window going away, gives no answer.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    // Input of only whitespace still counts as an answer, as an empty string.
    std::optional<QString> answer = current->trimmed();
    co_return answer;
}

} // namespace pw::ui
