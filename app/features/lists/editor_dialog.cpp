#include "features/lists/editor_dialog.h"

#include "shared/ui/theme.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

namespace pw {

EditorDialog editorDialog(QWidget* position, const QString& name, const QString& title, int width,
                          std::function<void()> onSave)
{
    auto* dialog = new QDialog(position);
    ui::inheritTheme(dialog);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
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
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* cancel = new QPushButton(ui::tr(position, "Abbrechen", "Cancel"));
    cancel->setObjectName(name + QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(ui::tr(position, "Speichern", "Save"));
    save->setObjectName(name + QStringLiteral("Save"));
    save->setProperty("role", "filled");
    save->setDefault(true);
    for (auto* button : {cancel, save}) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(button, 1);
    }
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, [onSave = std::move(onSave)] { onSave(); });
    layout->addLayout(row);
    return {dialog, body};
}

QLabel* addField(QVBoxLayout* body, const QString& caption, QWidget* field)
{
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    body->addSpacing(8);
    body->addWidget(label);
    body->addWidget(field);
    auto* error = new QLabel;
    error->setProperty("role", "error");
    error->setWordWrap(true);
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
    auto* area = new QPlainTextEdit(text.left(limit));
    area->setTabChangesFocus(true);
    const QFontMetrics metrics(area->font());
    area->setFixedHeight(metrics.lineSpacing() * lines + 2 * area->frameWidth()
                         + 2 * static_cast<int>(area->document()->documentMargin()) + 8);
    QObject::connect(area, &QPlainTextEdit::textChanged, area, [area, limit] {
        const QString current = area->toPlainText();
        if (current.size() <= limit)
            return;
        QTextCursor cursor = area->textCursor();
        const int at = std::min(cursor.position(), limit);
        area->setPlainText(current.left(limit));
        cursor = area->textCursor();
        cursor.setPosition(at);
        area->setTextCursor(cursor);
    });
    return area;
}

} // namespace pw
