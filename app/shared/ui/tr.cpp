/*
 * Chooses between two UTF-8 literals by the locale at a widget, falling back to English when no
 * widget is given.
 */
#include "shared/ui/tr.h"

#include <QLocale>
#include <QWidget>

namespace pw::ui {

QString tr(const QWidget* position, const char* german, const char* english)
{
    const bool isGerman = position != nullptr && position->locale().language() == QLocale::German;
    return QString::fromUtf8(isGerman ? german : english);
}

} // namespace pw::ui
