#pragma once

#include "core/model/item_order.h"
#include "features/lists/item_rows_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QWidget;

namespace pw {

// The rows of a list's items as the detail shows them: the open items by position, then, when there are done
// ones, the completed group's heading and, while the group is open, the done items. Each row is kept with the
// record it was made from (shared, so its address cannot be reused meanwhile): an item whose record is the same
// costs a lookup, not new texts.
class ItemRowSource {
public:
    // `position`: where the texts' language is read.
    explicit ItemRowSource(const QWidget* position) : position_(position) { }

    // The rows of a list's items in `order`, of those whose name holds `filter` in any case (all for none).
    std::vector<ItemRow> rows(const ItemOrder& order, bool writable, bool completedOpen, const QString& filter);
    // The row of any active item of the list last asked for, shown or not; none for others.
    const ItemRow* row(const std::string& id) const;

private:
    struct Made {
        JsonRef entry;
        bool writable = false;
        QString name;
        ItemRow row;
        std::uint64_t pass = 0;
    };
    const Made& _made(const EntryData& item, bool writable);

    const QWidget* position_;
    // By the item's content, which each one keeps: hashing an address costs less than hashing an id.
    std::unordered_map<const Json*, Made> made_;
    std::uint64_t pass_ = 0;
    mutable std::unordered_map<std::string_view, const Made*> byId_; // of the last pass, made when asked
    mutable std::uint64_t byIdPass_ = 0;
};

} // namespace pw
