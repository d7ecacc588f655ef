/*
 * Picks the singular only for exactly 1, so 0 and −1 take the plural, translates it through tr and
 * puts the number into %1.
 */
#include "shared/ui/tr_count.h"

#include "shared/ui/tr.h"

namespace pw::ui {

QString trCount(const QWidget* position, long long count, const char* germanOne, const char* germanMany,
                const char* englishOne, const char* englishMany)
{
    const QString form = count == 1 ? ui::tr(position, germanOne, englishOne) : ui::tr(position, germanMany, englishMany);
    return form.arg(count);
}

} // namespace pw::ui
