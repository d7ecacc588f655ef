/*
 * Applies the workspace overview's rules: which lists a section shows, how search and sort order
 * them, and how they group. It also covers item counts, trash countdowns and the position writes
 * of manual moves. selectedLists filters by section and search and then sorts through sortBy,
 * which computes each key once per list; groupsOf and positionsAfterMove take that selection as
 * input. Rights checks go through allows, so what may move or appear among trashed items follows
 * the same rules as the menus. Results point into the caller's lists vector, which must outlive
 * them and not reallocate.
 */
#include "core/model/overview_rules.h"

#include "core/common/json.h"
#include "core/model/list_rights.h"
#include "core/model/text_search.h"

#include <algorithm>

namespace pw {

namespace {

// A missing or non-string field gives an empty string, which sorts before any name.
QString lowerText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get_ref<const std::string&>()).toLower();
}

bool inSection(const ListViewData& list, Section section)
{
    // Settings holds no lists, so selecting it always shows nothing.
    switch (section) {
    case Section::lists:
        return !list.archived() && !list.deleted();
    case Section::archive:
        return list.archived() && !list.deleted();
    case Section::trash:
        return list.deleted();
    case Section::settings:
        return false;
    }
    return false;
}

bool matches(const ListViewData& list, const TextSearch& query)
{
    // One matching item anywhere in the list is enough to show the whole list.
    if (query.foundIn(textMember(*list.list, "name")) || query.foundIn(textMember(*list.list, "description")))
        return true;
    return std::any_of(list.items.begin(), list.items.end(), [&](const EntryData& item) {
        // The record's flag last: most items do not match, and it is the dearer look-up.
        return (query.foundIn(textMember(*item.entry, "name")) || query.foundIn(textMember(*item.entry, "note")))
            && !item.deleted();
    });
}

// Sorts by a key computed once per list; stable, so equal keys keep the repository's order.
template <typename Key, typename Less>
void sortBy(std::vector<const ListViewData*>& lists, Key key, Less less)
{
    using Value = decltype(key(*lists.front()));
    // Keying first means created() and modified() parse each time once per list rather than once
    // per comparison, and any FormatError they throw happens before sorting starts.
    std::vector<std::pair<Value, const ListViewData*>> keyed;
    keyed.reserve(lists.size());
    for (const ListViewData* list : lists)
        keyed.emplace_back(key(*list), list);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    // The sorted pointers are written back in place over the same slots.
    for (std::size_t i = 0; i < keyed.size(); ++i)
        lists[i] = keyed[i].second;
}

} // namespace

Section homeSection(const ListViewData& list)
{
    // Deletion is checked first, so an archived list in the trash belongs to the trash.
    if (list.deleted())
        return Section::trash;
    return list.archived() ? Section::archive : Section::lists;
}

std::string_view sortName(ListSort sort)
{
    switch (sort) {
    case ListSort::manual:
        return "manual";
    case ListSort::name:
        return "name";
    case ListSort::created:
        return "created";
    case ListSort::modified:
        return "modified";
    }
    return "manual";
}

ListSort sortFrom(const Json& preferences)
{
    // The object check keeps find away from null or array preferences, which then read as manual.
    const auto found = preferences.is_object() ? preferences.find("sort") : preferences.end();
    if (found != preferences.end() && found->is_string()) {
        // Manual is left out of the loop because it is already the fallback.
        for (const ListSort sort : {ListSort::name, ListSort::created, ListSort::modified}) {
            if (found->get_ref<const std::string&>() == sortName(sort))
                return sort;
        }
    }
    return ListSort::manual;
}

std::int64_t listPosition(const ListViewData& list)
{
    return positionOf(*list.list);
}

std::vector<const ListViewData*> selectedLists(const std::vector<ListViewData>& lists, Section section,
                                               const QString& search, ListSort sort)
{
    const TextSearch query(search);
    std::vector<const ListViewData*> shown;
    for (const auto& list : lists) {
        if (inSection(list, section) && (query.empty() || matches(list, query)))
            shown.push_back(&list);
    }
    if (shown.empty())
        return shown;
    switch (sort) {
    case ListSort::name:
        // Code unit by code unit: letters with diacritics come after "z".
        sortBy(shown, [](const ListViewData& l) { return lowerText(*l.list, "name"); }, std::less<QString>());
        break;
    case ListSort::created:
        // Greater-than puts the newest first; lists with equal times keep the repository's order.
        sortBy(shown, [](const ListViewData& l) { return l.created(); }, std::greater<QDateTime>());
        break;
    case ListSort::modified:
        sortBy(shown, [](const ListViewData& l) { return l.modified(); }, std::greater<QDateTime>());
        break;
    case ListSort::manual:
        // Manual order is ascending by position, with ties kept in the repository's order.
        sortBy(shown, listPosition, std::less<std::int64_t>());
        break;
    }
    return shown;
}

std::vector<GroupedLists> groupsOf(const std::vector<const ListViewData*>& shown)
{
    // Indices 0, 1 and 2 follow this initial order; a favourite goes to favourites even when it is
    // shared, and empty groups are then removed.
    std::vector<GroupedLists> groups{{ListGroup::favorites, {}}, {ListGroup::owned, {}}, {ListGroup::shared, {}}};
    for (const ListViewData* list : shown)
        groups[list->favorite ? 0 : list->own() ? 1 : 2].lists.push_back(list);
    std::erase_if(groups, [](const GroupedLists& g) { return g.lists.empty(); });
    return groups;
}

std::vector<TrashedItem> trashedItems(const std::vector<ListViewData>& lists)
{
    std::vector<TrashedItem> trashed;
    for (const auto& list : lists) {
        // Whole lists whose items the user may not change are skipped, including lists in the
        // trash, because writable() is false there.
        if (!allows(list, ListAction::items))
            continue;
        for (const auto& item : list.items) {
            if (item.deleted())
                trashed.push_back({&list, &item});
        }
    }
    return trashed;
}

std::optional<int> daysLeft(const std::optional<QDateTime>& purge, const QDateTime& now)
{
    if (!purge || !purge->isValid())
        return std::nullopt;
    // Example: 25 hours left gives (25+23)/24 = 2 days, 1 hour gives 1 day, and 30 minutes or a
    // past time gives 0.
    const qint64 hours = now.secsTo(*purge) / 3600; // truncated towards zero
    const qint64 days = hours <= 0 ? 0 : (hours + 23) / 24;
    return static_cast<int>(std::clamp<qint64>(days, 0, 30));
}

ItemCount completionOf(const ListViewData& list)
{
    ItemCount completion;
    for (const auto& item : list.items) {
        if (item.deleted())
            continue;
        ++completion.all;
        completion.done += item.done() ? 1 : 0;
    }
    return completion;
}

bool canMove(const ListViewData& list, ListSort sort)
{
    // Any other sort derives the order from content, so changing positions would have no visible
    // effect.
    return sort == ListSort::manual && allows(list, ListAction::change);
}

std::vector<std::pair<const ListViewData*, std::int64_t>>
positionsAfterMove(const std::vector<const ListViewData*>& shown, const std::string& listId, bool up)
{
    const auto moved = std::find_if(shown.begin(), shown.end(), [&](const ListViewData* l) { return l->id() == listId; });
    if (moved == shown.end())
        return {};
    // Peers are only lists the user may change that share the favourite flag, so a favourite swaps
    // only with favourites and others' lists are passed over.
    std::vector<const ListViewData*> peers;
    for (const ListViewData* list : shown) {
        if (allows(*list, ListAction::change) && list->favorite == (*moved)->favorite)
            peers.push_back(list);
    }
    const auto found = std::find(peers.begin(), peers.end(), *moved);
    if (found == peers.end())
        return {}; // not a list the user may move
    const auto from = found - peers.begin();
    // Moving up from the first peer or down from the last gives no changes.
    const auto to = up ? from - 1 : from + 1;
    if (to < 0 || to >= static_cast<std::ptrdiff_t>(peers.size()))
        return {};
    std::swap(peers[static_cast<std::size_t>(from)], peers[static_cast<std::size_t>(to)]);
    std::vector<std::pair<const ListViewData*, std::int64_t>> changes;
    // Peers are renumbered 0 to n-1 rather than swapping their values. For example, peers at 0, 1,
    // 2 with the third moved up give A 0, C 1, B 2, so two writes.
    for (std::size_t index = 0; index < peers.size(); ++index) {
        if (listPosition(*peers[index]) != static_cast<std::int64_t>(index))
            changes.emplace_back(peers[index], static_cast<std::int64_t>(index));
    }
    return changes;
}

} // namespace pw
