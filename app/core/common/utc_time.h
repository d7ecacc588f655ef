#pragma once

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>

namespace pw {

// "YYYY-MM-DDTHH:MM:SS.mmmZ": every stored and exchanged time, so texts compare in time order.
std::string utcText(const QDateTime& time);

// Reads the form above (and any ISO-8601 time with an offset); none when it is not a time.
std::optional<QDateTime> parseUtcText(std::string_view text);

} // namespace pw
