/*
 * Builds the list detail's rows from an item order and keeps each built row keyed by the address
 * of its item's record. rows() starts a new pass, asks _made for every open and done item, filters
 * them by name, adds the completed heading, and drops kept rows that no item used in that pass.
 * _made rebuilds the texts only when the record is new or writability changed, and it stamps every
 * row it hands out with the current pass. row() looks rows up by id only among those stamped in
 * the last pass, and it rebuilds its index at most once per pass.
 */
#include "features/lists/item_row_source.h"

#include "features/lists/entry_editor.h"
#include "shared/ui/tr.h"

namespace pw {

const ItemRowSource::Made& ItemRowSource::_made(const EntryData& item, bool writable)
{
    // Looking up a new record creates an empty Made, and its null entry forces the build below.
    // The pass is stamped before the early return, so unchanged rows also count as used, which
    // row() and the erasing in rows() both rely on.
    Made& made = made_[item.entry.get()];
    made.pass = pass_;
    if (made.entry && made.writable == writable)
        return made;
    made.entry = item.entry;
    made.writable = writable;
    made.name = QString::fromUtf8(textMember(*item.entry, "name"));
    const auto quantity = quantityText(*item.entry);
    ItemRow& row = made.row;
    row.id = item.id();
    // With a quantity of 2 and the name Milk the title reads "2 × Milk"; without a quantity it is
    // the bare name.
    row.title = quantity ? QString::fromStdString(*quantity) + QStringLiteral(" × ") + made.name : made.name;
    row.subtitle = item.priority() == EntryPriority::normal ? QString() : priorityLabel(position_, item.priority());
    row.done = isDone(item);
    row.hasNote = !QString::fromStdString(item.note()).trimmed().isEmpty();
    row.writable = writable;
    // Done items cannot be dragged, so drags stay among the open items.
    row.draggable = writable && !row.done;
    // The spoken text gives the name, quantity, priority, note and state in that order, e.g.
    // "Milk, 2, has a note, not done".
    row.spoken = made.name;
    if (quantity)
        row.spoken += QStringLiteral(", ") + QString::fromStdString(*quantity);
    if (!row.subtitle.isEmpty())
        row.spoken += QStringLiteral(", ") + row.subtitle;
    if (row.hasNote)
        row.spoken += QStringLiteral(", ") + ui::tr(position_, "mit Notiz", "has a note");
    row.spoken += QStringLiteral(", ")
        + (row.done ? ui::tr(position_, "erledigt", "done") : ui::tr(position_, "nicht erledigt", "not done"));
    return made;
}

const ItemRow* ItemRowSource::row(const std::string& id) const
{
    // The index holds string_views into rows kept in made_, so it is rebuilt whenever rows() has
    // started a new pass, and only from rows stamped in that pass.
    if (byIdPass_ != pass_) {
        byId_.clear();
        for (const auto& [entry, made] : made_) {
            if (made.pass == pass_)
                byId_.emplace(made.row.id, &made);
        }
        byIdPass_ = pass_;
    }
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : &found->second->row;
}

std::vector<ItemRow> ItemRowSource::rows(
    const ItemOrder& order, bool writable, bool completedOpen, const QString& filter)
{
    // A fresh pass number lets _made mark which records this call used.
    ++pass_;
    const auto shows
        = [&filter](const QString& name) { return filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive); };
    std::vector<ItemRow> rows;
    // Room for every open item, the heading and, while the group is open, the done items;
    // filtering may leave some of it unused.
    rows.reserve(order.open.size() + 1 + (completedOpen ? order.done.size() : 0));
    for (const EntryData* item : order.open) {
        const Made& made = _made(*item, writable);
        if (shows(made.name))
            rows.push_back(made.row);
    }
    // Done items are collected first so the heading can count those that match the filter, even
    // while the group is closed.
    std::vector<const Made*> done;
    for (const EntryData* item : order.done) {
        const Made& made = _made(*item, writable);
        if (shows(made.name))
            done.push_back(&made);
    }
    if (!done.empty()) {
        ItemRow heading;
        heading.title = ui::tr(position_, "Erledigt (%1)", "Completed (%1)").arg(done.size());
        rows.push_back(std::move(heading));
        if (completedOpen) {
            for (const Made* made : done)
                rows.push_back(made->row);
        }
    }
    // What is made for items that went is dropped.
    if (made_.size() > order.open.size() + order.done.size())
        std::erase_if(made_, [this](const auto& entry) { return entry.second.pass != pass_; });
    return rows;
}

} // namespace pw
