/*
 * Shows the modal item editor and completes with the item's JSON content, or with nothing when
 * cancelled. The fields are created first. Then the save lambda is created; it captures by
 * reference the fields, the error labels and the dialog pointer, which are only assigned
 * afterwards, as editorDialog builds the frame and addField fills its body. All of them are set
 * before the modal opens. Save checks the name and the quantity, writes name, quantity, note,
 * priority and done into a copy of the item, and refuses content whose compact JSON exceeds
 * maxSealedContentBytes. The coroutine then returns that copy once the dialog has been accepted.
 */
#include "features/lists/entry_editor.h"

#include "core/model/quantity.h"
#include "features/lists/editor_dialog.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace pw {

namespace {

// The name limit goes to setMaxLength; the note limit and line count go to limitedTextArea.
constexpr int nameLimit = 150;
constexpr int noteLimit = 1000;
constexpr int noteLines = 4;

// Shows or hides a field's error line, and tells assistive technology about it through the field.
void showError(QWidget* field, QLabel* error, bool shown)
{
    // The error text was fixed by addField, so the accessible description is that text while the
    // line is shown and empty otherwise.
    error->setVisible(shown);
    field->setAccessibleDescription(shown ? error->text() : QString());
}

} // namespace

QString priorityLabel(const QWidget* position, EntryPriority priority)
{
    switch (priority) {
    case EntryPriority::urgent:
        return ui::tr(position, "Dringend", "Urgent");
    case EntryPriority::important:
        return ui::tr(position, "Wichtig", "Important");
    case EntryPriority::normal:
        break;
    }
    // "Normal" reads the same in both languages, so it is returned untranslated. Any value outside
    // the three cases also ends here.
    return QStringLiteral("Normal");
}

QCoro::Task<std::optional<Json>> entryEditor(QWidget* position, bool autofocus, const EntryData* entry)
{
    // Editing starts from the whole item, so fields this editor does not touch pass through; a new
    // item starts from an empty object.
    auto result = std::make_shared<Json>(entry ? *entry->entry : Json::object());
    const auto quantity = entry ? quantityText(*entry->entry) : std::nullopt;
    auto* name = new QLineEdit(entry ? QString::fromUtf8(textMember(*entry->entry, "name")) : QString());
    auto* amount = new QLineEdit(quantity ? QString::fromStdString(*quantity) : QString());
    auto* priority = new QComboBox;
    auto* note = limitedTextArea(entry ? QString::fromStdString(entry->note()) : QString(), noteLines, noteLimit);
    QLabel* nameError = nullptr;
    QLabel* amountError = nullptr;
    QLabel* tooLarge = nullptr;
    QDialog* dialog = nullptr;
    const auto save = [&] {
        const QString trimmed = name->text().trimmed();
        const std::optional<Json> parsed = parseQuantity(amount->text());
        // Both checks update their lines before the early return, so the user sees every failing
        // field at once.
        showError(name, nameError, trimmed.isEmpty());
        showError(amount, amountError, !parsed);
        if (trimmed.isEmpty() || !parsed)
            return;
        const auto done = result->find("done");
        // A new item, or one whose "done" is missing or not boolean, is saved as not done.
        const bool wasDone = done != result->end() && done->is_boolean() && done->get<bool>();
        (*result)["name"] = trimmed.toStdString();
        (*result)["quantity"] = *parsed;
        (*result)["note"] = note->toPlainText().trimmed().toStdString();
        (*result)["priority"] = entryPriorityName(static_cast<EntryPriority>(priority->currentIndex()));
        (*result)["done"] = wasDone;
        // The size is measured on the content as it would be saved. When it is too large, the
        // dialog stays open with the line shown.
        if (compactJson(*result).size() > maxSealedContentBytes) {
            tooLarge->show();
            return;
        }
        dialog->accept();
    };
    const EditorDialog frame = editorDialog(position, QStringLiteral("entryEditor"),
                                            entry ? ui::tr(position, "Eintrag bearbeiten", "Edit item")
                                                  : ui::tr(position, "Neuer Eintrag", "New item"),
                                            410, save);
    dialog = frame.dialog;
    name->setObjectName(QStringLiteral("entryEditorName"));
    name->setMaxLength(nameLimit);
    // Return in the name or quantity field runs the same checks as Save.
    QObject::connect(name, &QLineEdit::returnPressed, frame.dialog, save);
    nameError = addField(frame.body, ui::tr(position, "Bezeichnung", "Name"), name,
                         ui::tr(position, "Gib eine Bezeichnung ein.", "Enter a name."));
    nameError->setObjectName(QStringLiteral("entryEditorNameError"));
    // Once shown, the name's error goes as soon as there is a name.
    QObject::connect(name, &QLineEdit::textChanged, nameError, [name, nameError] {
        if (!nameError->isHidden() && !name->text().trimmed().isEmpty())
            showError(name, nameError, false);
    });
    amount->setObjectName(QStringLiteral("entryEditorQuantity"));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QObject::connect(amount, &QLineEdit::returnPressed, frame.dialog, save);
    amountError = addField(frame.body, ui::tr(position, "Menge (optional)", "Quantity (optional)"), amount,
                           ui::tr(position, "Gib eine positive Zahl ein.", "Enter a positive number."));
    amountError->setObjectName(QStringLiteral("entryEditorQuantityError"));
    // Unlike the name, the quantity's error follows every edit, showing and hiding as the text
    // parses or not.
    QObject::connect(amount, &QLineEdit::textChanged, amountError, [amount, amountError](const QString& text) {
        showError(amount, amountError, !parseQuantity(text));
    });
    priority->setObjectName(QStringLiteral("entryEditorPriority"));
    for (const EntryPriority value : {EntryPriority::normal, EntryPriority::important, EntryPriority::urgent})
        priority->addItem(priorityLabel(position, value));
    // The cast relies on the items having been added in enum order (normal, important, urgent),
    // the same order that save's cast from currentIndex back to EntryPriority depends on.
    priority->setCurrentIndex(static_cast<int>(entry ? entry->priority() : EntryPriority::normal));
    addField(frame.body, ui::tr(position, "Priorität", "Priority"), priority);
    note->setObjectName(QStringLiteral("entryEditorNote"));
    addField(frame.body, ui::tr(position, "Notiz (optional)", "Note (optional)"), note);
    tooLarge = tooLargeLine(frame.body, QStringLiteral("entryEditorTooLarge"));
    // The stretch keeps the fields at the top when the scrolling body is taller than they are.
    frame.body->addStretch();
    if (autofocus)
        name->setFocus();

    // Only save's accept() yields Accepted; Cancel, Escape or closing yield any other code, and so
    // no value.
    const int code = co_await ui::showModal(frame.dialog);
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    std::optional<Json> content = *result;
    co_return content;
}

} // namespace pw
