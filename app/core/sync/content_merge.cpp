/*
 * Merges the content of a list or an item three ways, one field at a time, and treats an absent
 * field as that kind's default. The result starts as a copy of `theirs`. For every key found in
 * any of the three inputs, a field whose `mine` value differs from `base` (defaults included)
 * takes `mine`'s value. A key also changed by `theirs` to a third value is recorded as a clash.
 */
#include "core/sync/content_merge.h"

#include "core/model/models.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace pw {

namespace {

Json defaultOf(std::string_view kind, std::string_view key)
{
    // "position" defaults to 0 for every kind. Any kind other than "item" uses the list defaults.
    // A key with no default reads as null.
    if (key == "position")
        return 0;
    if (kind == "item") {
        if (key == "note")
            return "";
        if (key == "priority")
            return "normal";
        if (key == "done")
            return false;
    } else {
        if (key == "description")
            return "";
        if (key == "icon")
            return "checklist";
        if (key == "color")
            return defaultListColor;
    }
    return nullptr;
}

Json valueOf(std::string_view kind, const Json& content, const std::string& key)
{
    const auto found = content.is_object() ? content.find(key) : content.end();
    return content.is_object() && found != content.end() ? *found : defaultOf(kind, key);
}

void addKeys(const Json& content, std::vector<std::string>& keys)
{
    if (!content.is_object())
        return;
    for (const auto& [key, value] : content.items()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
}

} // namespace

ContentMerge mergeContent(const char* kind, const Json& base, const Json& mine, const Json& theirs)
{
    ContentMerge merge{theirs.is_object() ? theirs : Json::object(), {}};
    std::vector<std::string> keys;
    addKeys(theirs, keys);
    addKeys(mine, keys);
    addKeys(base, keys);
    for (const std::string& key : keys) {
        const Json was = valueOf(kind, base, key);
        const Json mineNow = valueOf(kind, mine, key);
        // A field `mine` left as it was keeps `theirs`' value from the starting copy. For example,
        // with base lacking "note", mine "" and theirs "x", mine equals the default "", so "x"
        // stays.
        if (mineNow == was)
            continue;
        const Json theirsNow = valueOf(kind, theirs, key);
        if (theirsNow != was && theirsNow != mineNow)
            merge.clashes.push_back(key);
        // When `mine` dropped the key while changing its value, the key is erased, so the result
        // lacks it even where `theirs` has it.
        if (mine.is_object() && mine.contains(key))
            merge.content[key] = mine.at(key);
        else
            merge.content.erase(key);
    }
    return merge;
}

} // namespace pw
