/*
 * Turns the quantity text from the entry editor into JSON: empty text gives null, sign-and-digit
 * or hexadecimal wholes give integers, other decimal forms give doubles, and anything that is not
 * a finite number above zero gives none.
 */
#include "core/model/quantity.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace pw {

std::optional<Json> parseQuantity(const QString& text)
{
    QString value = text.trimmed();
    if (value.isEmpty())
        return Json(nullptr);
    // Done before matching, so "1,5" is tested as "1.5" and becomes the fraction 1.5.
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hexadecimal(QStringLiteral("^([+-]?)0[xX]([0-9a-fA-F]+)$"));
    static const QRegularExpression fraction(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    bool ok = false;
    if (decimal.match(value).hasMatch()) {
        const qlonglong whole = value.toLongLong(&ok);
        if (ok)
            return whole > 0 ? std::optional<Json>(Json(static_cast<std::int64_t>(whole))) : std::nullopt;
        // Beyond 64 bits: still a number, read as a fraction.
    } else if (const auto match = hexadecimal.match(value); match.hasMatch()) {
        const qulonglong magnitude = match.captured(2).toULongLong(&ok, 16);
        if (!ok || match.captured(1) == QLatin1String("-") || magnitude == 0
            || magnitude > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return Json(static_cast<std::int64_t>(magnitude));
    } else if (!fraction.match(value).hasMatch()) {
        return std::nullopt;
    }
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number <= 0)
        return std::nullopt;
    return Json(number);
}

} // namespace pw
