#pragma once

#include "core/model/models.h"
#include "core/model/section.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pw {

// The orders of the workspace overview, in menu order.
enum class ListSort { manual, name, created, modified };

std::string_view sortName(ListSort sort);
// The account's "sort" preference; `manual` when missing or unknown.
ListSort sortFrom(const Json& preferences);

// The lists the overview shows: those of `section`, those matching `search` (trimmed, any letter case; in the name,
// the description or an item's name or note, items in the trash aside), in the order of `sort`.
std::vector<const ListViewData*> selectedLists(const std::vector<ListViewData>& lists, Section section,
                                               const QString& search, ListSort sort);

// The section whose overview holds the list: the trash for a deleted list, else the archive for an archived one,
// else "My lists".
Section homeSection(const ListViewData& list);

enum class ListGroup { favorites, owned, shared };
struct GroupedLists {
    ListGroup group;
    std::vector<const ListViewData*> lists;
};
// The groups of the section "My lists" that hold lists, in their order.
std::vector<GroupedLists> groupsOf(const std::vector<const ListViewData*>& shown);

// Deleted items of the lists whose items the user may change (neither in the trash, nor the user's as viewer, nor
// waiting for a new key), in the repository's order.
struct TrashedItem {
    const ListViewData* list;
    const EntryData* item;
};
std::vector<TrashedItem> trashedItems(const std::vector<ListViewData>& lists);

// Whole days until `purge` (hours truncated, then divided by 24 rounding up), 0 to 30; none without a time.
std::optional<int> daysLeft(const std::optional<QDateTime>& purge, const QDateTime& now);

// Done and all items of a list, items in the trash aside.
struct ItemCount {
    int done = 0;
    int all = 0;
};
ItemCount completionOf(const ListViewData& list);

// Whether "Move up" / "Move down" apply: manual order and a list the user may change.
bool canMove(const ListViewData& list, ListSort sort);

// The new positions after moving `listId` one place among its peers in `shown` (lists the user may change, with
// the same favourite flag): (list, position) for each peer whose position changes, first to last. Empty when the
// list cannot move that way.
std::vector<std::pair<const ListViewData*, std::int64_t>>
positionsAfterMove(const std::vector<const ListViewData*>& shown, const std::string& listId, bool up);

// The "position" of a list's content, 0 when it has none.
std::int64_t listPosition(const ListViewData& list);

} // namespace pw
