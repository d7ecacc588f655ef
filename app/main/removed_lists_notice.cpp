/*
 * Builds the message-bar sentence for shared lists taken from the user. No names give an empty
 * string, several give a count, and one unknown ("") name gives a generic sentence. One named list
 * gives its quoted name, shortened to fit. Each text is given in German and English to the
 * translation helper.
 */
#include "main/removed_lists_notice.h"

#include "shared/ui/tr.h"

namespace pw {

namespace {

// A name that still fits a message bar.
QString shortName(const QString& name)
{
    constexpr qsizetype longest = 60;
    // Keeps at most 60 characters: a 75-character name becomes its first 59 characters plus an
    // ellipsis, 60 in all.
    return name.size() <= longest ? name : name.left(longest - 1) + QStringLiteral("…");
}

} // namespace

QString removedListsNotice(const QWidget* position, const std::vector<std::string>& names)
{
    if (names.empty())
        return QString();
    if (names.size() > 1)
        return ui::tr(position, "%1 geteilte Listen wurden aus deinen Listen entfernt.",
                      "%1 shared lists were removed from your lists.")
            .arg(names.size());
    if (names.front().empty())
        return ui::tr(position, "Eine geteilte Liste wurde aus deinen Listen entfernt.",
                      "A shared list was removed from your lists.");
    return ui::tr(position, "„%1“ wurde aus deinen Listen entfernt.", "“%1” was removed from your lists.")
        .arg(shortName(QString::fromStdString(names.front())));
}

} // namespace pw
