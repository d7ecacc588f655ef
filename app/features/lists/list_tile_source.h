#pragma once

#include "core/model/models.h"
#include "core/model/overview_rules.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace pw {

// What a list's tile shows of the list's records and items: its name, its mark, how many items are done, its state
// and what its menu offers. Kept per list with the records it was made from (shared, so their addresses cannot be
// reused meanwhile): a list whose records are the same costs a comparison of references, not a look at each of its
// items.
class ListTileSource {
public:
    struct Tile {
        QString title;
        std::string icon;
        std::uint32_t color = 0;
        ItemCount completion;
        bool deleted = false;
        bool archived = false;
        std::optional<QDateTime> purgeAt;
        bool restore = false; // allows(list, ListAction::restore)
        bool invite = false; // canInviteToList
        bool move = false; // canMove
    };

    // `backend` and `sort`: the account's, for `invite` and `move`.
    const Tile& of(const ListViewData& list, bool backend, ListSort sort);
    // Forgets what was made for lists not asked for since the last call, once there are more than `kept`.
    void sweep(std::size_t kept);

private:
    struct Made {
        ListViewData records;
        bool backend = false;
        ListSort sort = ListSort::manual;
        Tile tile;
        std::uint64_t pass = 0;
    };

    std::unordered_map<std::string, Made> made_;
    std::uint64_t pass_ = 1;
};

} // namespace pw
