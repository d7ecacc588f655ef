#pragma once

#include <optional>
#include <string_view>

namespace pw {

// The panes of the workspace.
enum class Section { lists, archive, trash, settings };

std::string_view sectionName(Section section);
std::optional<Section> sectionNamed(std::string_view name);

} // namespace pw
