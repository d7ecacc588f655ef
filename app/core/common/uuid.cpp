/*
 * Makes random UUIDs through QUuid and checks the canonical 36-character form. The nil and all-"f"
 * values are exempt from the version and variant checks.
 */
#include "core/common/uuid.h"

#include <QUuid>

#include <cctype>

namespace pw {

std::string newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

bool isValidUuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    bool allZero = true;
    bool allF = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Hyphens must sit exactly at 8, 13, 18 and 23, which gives the 8-4-4-4-12 grouping.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        allZero = allZero && c == '0';
        allF = allF && (c == 'f' || c == 'F');
    }
    // The nil and all-"f" UUIDs are accepted before the version and variant checks, which they
    // would fail.
    if (allZero || allF)
        return true;
    // Index 14 holds the version digit and index 19 holds the variant. For example,
    // "...-4abc-9def-..." passes, while a variant of "c" fails.
    const char version = text[14];
    const char variant = static_cast<char>(std::tolower(static_cast<unsigned char>(text[19])));
    return version >= '0' && version <= '8'
        && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

} // namespace pw
