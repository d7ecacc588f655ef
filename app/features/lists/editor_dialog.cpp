/*
 * Builds editor dialogs: a fixed-width QDialog with a headline, a scrolling body that callers fill
 * through addField and tooLargeLine, and a Cancel/Save row. editorDialog returns the dialog
 * together with the body layout. Save and Ctrl+Return only call `onSave`, so closing the dialog is
 * left to that callback, while Cancel rejects. LinesHighTextArea fixes a text field's height to a
 * number of lines, FittingScrollArea lets the body grow to its content up to three quarters of the
 * screen, and limitedTextArea caps a field's length.
 */
#include "features/lists/editor_dialog.h"

#include "shared/ui/theme.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace pw {

namespace {

// A plain-text field `lines` lines of its font high, inside whatever border and padding the style sheet gives it.
class LinesHighTextArea final : public QPlainTextEdit {
public:
    LinesHighTextArea(const QString& text, int lines) : QPlainTextEdit(text), lines_(lines)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Only the height is fixed. The width comes from the base class and the Expanding policy.
    QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), linesHeight()}; }
    QSize minimumSizeHint() const override { return {QPlainTextEdit::minimumSizeHint().width(), linesHeight()}; }

private:
    int linesHeight() const
    {
        const QMargins frame = contentsMargins(); // border and padding, once polished
        // For example, 3 lines with a line spacing of 18, a document margin of 4 and a top and
        // bottom frame of 1 each give 54 + 8 + 2 = 64 pixels.
        return lines_ * fontMetrics().lineSpacing() + 2 * static_cast<int>(document()->documentMargin()) + frame.top()
            + frame.bottom();
    }

    int lines_;
};

// A scrolling area as tall as its content wants as far as the screen allows, asked anew each time (the base class
// keeps the content's first, unstyled size): the dialog opens without a scroll bar where there is room.
class FittingScrollArea final : public QScrollArea {
public:
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        // The frame is counted on both sides. The only use here sets NoFrame, which makes it 0.
        QSize wanted = widget()->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth());
        if (const QScreen* shown = screen())
            wanted.setHeight(std::min(wanted.height(), shown->availableGeometry().height() * 3 / 4));
        return wanted;
    }
};

} // namespace

EditorDialog editorDialog(QWidget* position, const QString& name, const QString& title, int width,
                          std::function<void()> onSave)
{
    auto* dialog = new QDialog(position);
    ui::inheritTheme(dialog);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    // Only the width is fixed. The height follows the layout and the scroll area's hint.
    dialog->setFixedWidth(width);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(16);
    auto* headline = new QLabel(title);
    headline->setObjectName(name + QStringLiteral("Title"));
    headline->setProperty("role", "title");
    headline->setWordWrap(true);
    layout->addWidget(headline);

    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 4, 0);
    body->setSpacing(4);
    auto* scroll = new FittingScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Stretch 1 gives the scroll area any extra height and keeps the buttons at the bottom.
    layout->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* cancel = new QPushButton(ui::tr(position, "Abbrechen", "Cancel"));
    cancel->setObjectName(name + QStringLiteral("Cancel"));
    // Cancel is not an auto-default, so Enter in a single-line field reaches Save, the default
    // button.
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(ui::tr(position, "Speichern", "Save"));
    save->setObjectName(name + QStringLiteral("Save"));
    save->setProperty("role", "filled");
    save->setDefault(true);
    for (auto* button : {cancel, save}) {
        // Ignored width with equal stretch makes both buttons the same width whatever their
        // labels.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(button, 1);
    }
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The dialog is the connection's context, so the callback stops being reachable once the
    // dialog is destroyed.
    QObject::connect(save, &QPushButton::clicked, dialog, [onSave = std::move(onSave)] { onSave(); });
    // From any field, the multi-line ones too, where Enter starts a new line.
    for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(keys), dialog);
        // The shortcuts click the button instead of calling `onSave` directly, so a disabled Save
        // blocks them too.
        QObject::connect(shortcut, &QShortcut::activated, save, &QPushButton::click);
    }
    layout->addLayout(row);
    return {dialog, body};
}

QLabel* addField(QVBoxLayout* body, const QString& caption, QWidget* field, const QString& errorText)
{
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    body->addSpacing(8);
    body->addWidget(label);
    body->addWidget(field);
    auto* error = new QLabel(errorText);
    error->setProperty("role", "error");
    error->setWordWrap(true);
    // With a known error text, the hidden label keeps its space, so showing it does not shift the
    // fields. With an empty text, it takes no room until shown.
    if (!errorText.isEmpty()) {
        QSizePolicy kept = error->sizePolicy();
        kept.setRetainSizeWhenHidden(true);
        error->setSizePolicy(kept);
    }
    error->hide();
    body->addWidget(error);
    return error;
}

QLabel* tooLargeLine(QVBoxLayout* body, const QString& name)
{
    auto* line = new QLabel(ui::tr(body->parentWidget(), "Das ist zu groß zum Speichern. Kürze die längsten Angaben.",
                                   "This is too large to save. Shorten the longest entries."));
    line->setObjectName(name);
    line->setProperty("role", "error");
    line->setWordWrap(true);
    line->hide();
    body->addSpacing(8);
    body->addWidget(line);
    return line;
}

QPlainTextEdit* limitedTextArea(const QString& text, int lines, int limit)
{
    // The initial text is cut here, because the textChanged handler is connected only afterwards.
    auto* area = new LinesHighTextArea(text.left(limit), lines);
    area->setTabChangesFocus(true);
    QObject::connect(area, &QPlainTextEdit::textChanged, area, [area, limit] {
        const QString current = area->toPlainText();
        if (current.size() <= limit)
            return;
        QTextCursor cursor = area->textCursor();
        // setPlainText moves the cursor, so its position is clamped and restored. For example,
        // with a limit of 10, a paste that leaves 14 characters and the cursor at 14 ends with 10
        // characters and the cursor at 10. The textChanged signal this emits returns early,
        // because the size is now within the limit.
        const int at = std::min(cursor.position(), limit);
        area->setPlainText(current.left(limit));
        cursor = area->textCursor();
        cursor.setPosition(at);
        area->setTextCursor(cursor);
    });
    return area;
}

} // namespace pw
