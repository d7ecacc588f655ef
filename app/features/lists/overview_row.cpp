/*
 * Derives an overview row's trailing menu from the row's flags alone. The delegate reserves the
 * "more" button only when this returns entries, and the view fills its menu from the same list, so
 * an empty result means neither a button nor a menu.
 */
#include "features/lists/overview_row.h"

namespace pw {

std::vector<OverviewMenuEntry> menuEntries(const OverviewRow& row)
{
    std::vector<OverviewMenuEntry> entries;
    switch (row.kind) {
    case OverviewRow::Kind::title:
        break;
    case OverviewRow::Kind::trashedItem:
        entries.push_back({ "item_restore", "restore", "Wiederherstellen", "Restore" });
        entries.push_back({ "item_purge", "purge", "Endgültig löschen", "Delete permanently" });
        break;
    case OverviewRow::Kind::list:
        // A deleted list gets restore and purge only when the row allows it, and nothing
        // otherwise; invite and move are never offered for it.
        if (row.deleted) {
            if (row.restore) {
                entries.push_back({ "list_restore", "restore", "Wiederherstellen", "Restore" });
                entries.push_back({ "list_purge", "purge", "Endgültig löschen", "Delete permanently" });
            }
            break;
        }
        if (row.invite)
            entries.push_back({ "invite", "invite", "Einladen", "Invite" });
        if (row.move) {
            entries.push_back({ "up", "up", "Nach oben", "Move up" });
            entries.push_back({ "down", "down", "Nach unten", "Move down" });
        }
        break;
    }
    return entries;
}

} // namespace pw
