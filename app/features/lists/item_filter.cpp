/*
 * A line edit that starts hidden, with a search icon in front and a close action at the end. open
 * shows it, focuses it and selects its text, while the close action and Escape both clear it, hide
 * it and emit closed.
 */
#include "features/lists/item_filter.h"

#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QAction>
#include <QShortcut>

namespace pw {

ItemFilter::ItemFilter(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("itemFilter"));
    setPlaceholderText(ui::tr(parent, "Einträge filtern", "Filter items"));
    setAccessibleName(placeholderText());
    ui::setThemedIcon(addAction(QIcon(), QLineEdit::LeadingPosition), this, QStringLiteral("search"),
        &ui::ThemeColors::onSurfaceVariant);
    QAction* close = addAction(QIcon(), QLineEdit::TrailingPosition);
    ui::setThemedIcon(close, this, QStringLiteral("close"), &ui::ThemeColors::onSurfaceVariant);
    close->setObjectName(QStringLiteral("closeItemFilter"));
    close->setToolTip(ui::tr(parent, "Filter schließen (Esc)", "Close filter (Esc)"));
    connect(close, &QAction::triggered, this, &ItemFilter::_close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With WidgetShortcut, Escape acts only while the field itself has focus.
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, &ItemFilter::_close);
    hide();
}

void ItemFilter::open()
{
    show();
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
}

void ItemFilter::_close()
{
    // The text is cleared before the field is hidden and closed is emitted, so anything filtering
    // on the text gets an empty filter first.
    clear();
    hide();
    emit closed();
}

} // namespace pw
