/*
 * Normalises safety codes for comparison and builds their QR text; lower-casing comes first, then
 * white space is dropped.
 */
#include "core/account/safety_code.h"

namespace pw {

QString normalizeSafetyCode(const QString& text)
{
    QString normal;
    normal.reserve(text.size());
    for (const QChar c : text.toLower()) {
        if (!c.isSpace())
            normal.append(c);
    }
    return normal;
}

QString safetyCodeQrText(const QString& code)
{
    return QStringLiteral("pemberwick:safety:") + normalizeSafetyCode(code);
}

} // namespace pw
