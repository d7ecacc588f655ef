#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace pw {

// One row of the workspace overview as it is shown: values only, never a pointer into the lists' data.
struct OverviewRow {
    enum class Kind { title, list, trashedItem };
    Kind kind = Kind::list;
    // A list's id; "<list id>:<item id>" for a deleted item; for a group's title its name ("groupTitle0" …).
    std::string id;
    QString title;
    QString subtitle; // empty: none
    std::string icon;
    std::uint32_t color = 0;
    bool selected = false;
    // The trailing menu: a deleted list offers restore and purge when the user may; others may offer invite, up
    // and down.
    bool deleted = false;
    bool restore = false;
    bool invite = false;
    bool move = false;

    bool tile() const { return kind != Kind::title; }
    bool operator==(const OverviewRow&) const = default;
};

// An entry of a row's menu: what it asks for ("list_restore", "list_purge", "invite", "up", "down",
// "item_restore", "item_purge"), its object name and its text.
struct OverviewMenuEntry {
    const char* action;
    const char* name;
    const char* german;
    const char* english;
};
std::vector<OverviewMenuEntry> menuEntries(const OverviewRow& row);

} // namespace pw
