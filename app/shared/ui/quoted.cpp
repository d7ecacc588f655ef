/*
 * Wraps text in the opening and closing marks tr picks.
 */
#include "shared/ui/quoted.h"

#include "shared/ui/tr.h"

namespace pw::ui {

QString quoted(const QWidget* position, const QString& text)
{
    return ui::tr(position, "„", "“") + text + ui::tr(position, "“", "”");
}

} // namespace pw::ui
