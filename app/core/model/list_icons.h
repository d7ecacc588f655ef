#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pw {

// One entry of the icon table of lists: the key stored in the list's content, the Material Symbol drawn for it
// and its label in both languages.
struct ListIcon {
    const char* key;
    const char* symbol;
    const char* english;
    const char* german;
};

// The 22 icons in table order.
const std::vector<ListIcon>& listIcons();
// The entry of `key`; the "checklist" entry for a key not in the table.
const ListIcon& iconFor(std::string_view key);

} // namespace pw
