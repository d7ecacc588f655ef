/*
 * Maps each workspace section to a lower-case name and back through one shared table, so both
 * directions agree.
 */
#include "core/model/section.h"

#include <array>
#include <utility>

namespace pw {

namespace {

constexpr std::array<std::pair<Section, std::string_view>, 4> names{{
    {Section::lists, "lists"},
    {Section::archive, "archive"},
    {Section::trash, "trash"},
    {Section::settings, "settings"},
}};

} // namespace

std::string_view sectionName(Section section)
{
    for (const auto& [value, name] : names)
        if (value == section)
            return name;
    // Only reached for a value outside the table; callers then get an empty name.
    return {};
}

std::optional<Section> sectionNamed(std::string_view name)
{
    for (const auto& [value, text] : names)
        if (text == name)
            return value;
    return std::nullopt;
}

} // namespace pw
