#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pws {

class PgConnection;

// Applies the numbered SQL files of `folder` in name order, each once, under an advisory lock so that servers
// starting together do not race. Returns the names applied now.
std::vector<std::string> applyMigrations(PgConnection& connection, const std::filesystem::path& folder);

} // namespace pws
