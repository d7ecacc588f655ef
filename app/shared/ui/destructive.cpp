#include "shared/ui/destructive.h"

#include "shared/ui/symbol.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace pw::ui {

void markDestructive(QPushButton* button)
{
    button->setProperty("tone", "destructive");
    for (Symbol* symbol : button->findChildren<Symbol*>())
        symbol->setRole(&ThemeColors::error);
    if (!button->testAttribute(Qt::WA_WState_Polished))
        return; // the style sheet reads the property when it first polishes the button
    QList<QWidget*> styled{button};
    for (QLabel* label : button->findChildren<QLabel*>())
        styled << label;
    for (QWidget* widget : styled) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

} // namespace pw::ui
