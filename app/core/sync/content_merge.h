#pragma once

#include "core/common/json.h"

#include <string>
#include <vector>

namespace pw {

// A three-way merge of a list's or an item's content (`kind` "list" or "item"): `mine` was made from `base`,
// `theirs` is what the record holds now. A field only one side changed takes that side's value; a field both sides
// changed to different values is a clash and takes `mine`. An absent field counts as its default (an item without
// "note" equals one with ""), so an editor that writes every field it shows changes only what the user changed.
struct ContentMerge {
    Json content;
    std::vector<std::string> clashes;
};
ContentMerge mergeContent(const char* kind, const Json& base, const Json& mine, const Json& theirs);

} // namespace pw
