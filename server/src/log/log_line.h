#pragma once

#include <string>
#include <string_view>

namespace pws {

// `text` with control characters, backslashes and bytes that are not UTF-8 written as \xNN escapes, so outside
// input (paths, database messages) cannot forge a log line or break the log's encoding.
std::string printable(std::string_view text);

// Writes "pemberwick-server: <text>" (or `text` alone for request lines) as one line on stderr, made printable.
void logLine(std::string_view text);
void logRequest(std::string_view text);

} // namespace pws
