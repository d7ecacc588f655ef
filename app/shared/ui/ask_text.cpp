#include "shared/ui/ask_text.h"

#include "shared/ui/modal.h"
#include "shared/ui/theme.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace pw::ui {

namespace {

Qt::InputMethodHints hintsFor(const AskTextOptions& options)
{
    if (options.secret)
        return Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    return options.suggestions ? Qt::ImhNone : Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
}

} // namespace

QCoro::Task<std::optional<QString>> askText(QWidget* position, QString title, QString label, AskTextOptions options)
{
    // Parented to the screen, so the dialog takes the theme, font and language in force there.
    auto* dialog = new QDialog(position);
    inheritTheme(dialog);
    dialog->setObjectName(QStringLiteral("askTextDialog"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(16);
    auto* caption = new QLabel(label, dialog);
    layout->addWidget(caption);

    // Kept as the user types, so the answer survives the dialog's deletion.
    auto current = std::make_shared<QString>(options.initial);
    auto remember = [current](const QString& text) { *current = text; };
    QWidget* field = nullptr;
    if (options.lines <= 1 || options.secret) {
        auto* line = new QLineEdit(options.initial, dialog);
        line->setEchoMode(options.secret ? QLineEdit::Password : QLineEdit::Normal);
        QObject::connect(line, &QLineEdit::textChanged, dialog, remember);
        field = line;
    } else {
        auto* area = new QPlainTextEdit(options.initial, dialog);
        const QFontMetrics metrics(area->font());
        area->setFixedHeight(metrics.lineSpacing() * options.lines + 2 * area->frameWidth() +
                             2 * static_cast<int>(area->document()->documentMargin()));
        auto rememberArea = [area, remember] { remember(area->toPlainText()); };
        QObject::connect(area, &QPlainTextEdit::textChanged, dialog, rememberArea);
        field = area;
    }
    field->setObjectName(QStringLiteral("askTextField"));
    field->setInputMethodHints(hintsFor(options));
    caption->setBuddy(field);
    layout->addWidget(field);

    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = buttons->addButton(ui::tr(position, "Abbrechen", "Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("askTextCancel"));
    cancel->setAutoDefault(false);
    auto* proceed = buttons->addButton(ui::tr(position, "Weiter", "Continue"), QDialogButtonBox::AcceptRole);
    proceed->setObjectName(QStringLiteral("askTextContinue"));
    // The default button takes Enter from the single-line field.
    proceed->setDefault(true);
    proceed->setProperty("role", "filled");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();

    const QPointer<QDialog> shown(dialog);
    const int code = co_await showModal(dialog);
    if (shown)
        shown->deleteLater();
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    std::optional<QString> answer = current->trimmed();
    co_return answer;
}

} // namespace pw::ui
