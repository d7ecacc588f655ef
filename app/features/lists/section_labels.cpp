/*
 * Maps each Section to its route, to its title in the language in force at a widget, and to its
 * icon name. Titles and icons come from a switch over the four sections, with an empty string for
 * any other value.
 */
#include "features/lists/section_labels.h"

#include "shared/ui/tr.h"

namespace pw {

QString sectionRoute(Section section)
{
    // fromLatin1 of a bare data() pointer reads up to the terminating zero, so sectionName must
    // give null-terminated text.
    return section == Section::lists ? QStringLiteral("/") : QStringLiteral("/") + QString::fromLatin1(sectionName(section).data());
}

QString sectionTitle(const QWidget* position, Section section)
{
    switch (section) {
    case Section::lists:
        return ui::tr(position, "Meine Listen", "My lists");
    case Section::archive:
        return ui::tr(position, "Archiv", "Archive");
    case Section::trash:
        return ui::tr(position, "Papierkorb", "Trash");
    case Section::settings:
        return ui::tr(position, "Einstellungen", "Settings");
    }
    // Reached only when section holds a value outside the four enumerators.
    return {};
}

QString sectionIcon(Section section)
{
    switch (section) {
    case Section::lists:
        return QStringLiteral("grid_view");
    case Section::archive:
        return QStringLiteral("archive");
    case Section::trash:
        return QStringLiteral("delete");
    case Section::settings:
        return QStringLiteral("settings");
    }
    return {};
}

} // namespace pw
