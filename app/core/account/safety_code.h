#pragma once

#include <QString>

namespace pw {

// Lower-cased, with every white-space character removed; nothing else is changed or checked.
QString normalizeSafetyCode(const QString& text);

// "pemberwick:safety:" + the normalised code.
QString safetyCodeQrText(const QString& code);

} // namespace pw
