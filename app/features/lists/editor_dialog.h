#pragma once

#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace pw {

// The frame both editors share: a modal dialog of `width` with the title as a headline, a body that scrolls when
// space is short, and the Cancel/Save row (two halves, 8 apart; Save emphasised and the default). Save calls
// `onSave`, which closes the dialog with accept() when its checks pass. Object names: `name`, `name` + "Cancel",
// `name` + "Save". Ctrl+Enter saves too.
struct EditorDialog {
    QDialog* dialog;
    QVBoxLayout* body;
};
EditorDialog editorDialog(QWidget* position, const QString& name, const QString& title, int width,
                          std::function<void()> onSave);

// A caption above a field and a hidden error line below it, added to `body`; the error line is returned. With
// `errorText` the line holds that text and keeps its room while hidden, so showing it moves and scrolls nothing.
QLabel* addField(QVBoxLayout* body, const QString& caption, QWidget* field, const QString& errorText = {});

// The hidden line that says the content is too large for the server, added to `body`.
QLabel* tooLargeLine(QVBoxLayout* body, const QString& name);

// A plain-text field of `lines` lines that keeps at most `limit` characters.
QPlainTextEdit* limitedTextArea(const QString& text, int lines, int limit);

} // namespace pw
