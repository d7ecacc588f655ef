/*
 * ListTileSource caches the computed tile data per list id and rebuilds it only when the list's
 * records, the backend flag or the sort change. Each call to of stamps its entry with the current
 * pass. sweep then drops the entries not stamped in that pass, once the cache holds more than the
 * given count. Callers therefore request every shown list first and sweep afterwards.
 */
#include "features/lists/list_tile_source.h"

#include "core/common/json.h"
#include "core/model/list_rights.h"
#include "features/lists/sharing_flows.h"

#include <algorithm>

namespace pw {

namespace {

bool sameRecords(const ListViewData& a, const ListViewData& b)
{
    // Compares the row, the list and each item's row and entry with ==; the four-iterator
    // std::equal also requires equal item counts.
    return a.row == b.row && a.list == b.list
        && std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(),
            [](const EntryData& x, const EntryData& y) { return x.row == y.row && x.entry == y.entry; });
}

} // namespace

const ListTileSource::Tile& ListTileSource::of(const ListViewData& list, bool backend, ListSort sort)
{
    Made& made = made_[list.id()];
    // The pass is stamped even on a cache hit, so sweep keeps lists that were only read.
    made.pass = pass_;
    // A null record row marks an entry just created by operator[], so each list is built on its
    // first request.
    if (made.records.row && made.backend == backend && made.sort == sort && sameRecords(made.records, list))
        return made.tile;
    made.records = list;
    made.backend = backend;
    made.sort = sort;
    Tile& tile = made.tile;
    tile.title = QString::fromUtf8(textMember(*list.list, "name"));
    tile.icon = list.icon();
    tile.color = list.color();
    tile.completion = completionOf(list);
    tile.deleted = list.deleted();
    tile.archived = list.archived();
    tile.purgeAt = list.purgeAt();
    tile.restore = allows(list, ListAction::restore);
    tile.invite = canInviteToList(backend, list);
    tile.move = canMove(list, sort);
    return tile;
}

void ListTileSource::sweep(std::size_t kept)
{
    // With kept at 10 and 12 entries cached, the entries not stamped in this pass are erased; at
    // or under the count nothing is dropped, but the pass still advances.
    if (made_.size() > kept)
        std::erase_if(made_, [this](const auto& entry) { return entry.second.pass != pass_; });
    ++pass_;
}

} // namespace pw
