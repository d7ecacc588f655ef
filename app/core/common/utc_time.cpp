/*
 * Formats times as UTC ISO-8601 with milliseconds and "Z", and reads ISO-8601 times that carry a
 * zone or an offset.
 */
#include "core/common/utc_time.h"

namespace pw {

std::string utcText(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toStdString();
}

std::optional<QDateTime> parseUtcText(std::string_view text)
{
    const auto parsed = QDateTime::fromString(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), Qt::ISODateWithMs);
    // A time without "Z" or an offset is read as local time, so its instant would depend on the
    // device's zone; such a time is refused.
    if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return parsed.toUTC();
}

} // namespace pw
