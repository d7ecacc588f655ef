// Any text as a pairing code: decoding fails with "pairing_code_invalid" only.
#include "core/account/pairing_code.h"
#include "core/common/errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const pw::PairingParts parts = pw::decodePairingCode(text);
        // What decodes must encode to a code that decodes to the same parts.
        const pw::PairingParts again = pw::decodePairingCode(QString::fromStdString(pw::pairingCode(parts)));
        if (again.userId != parts.userId || again.requestId != parts.requestId || !(again.secret == parts.secret))
            std::abort();
    } catch (const pw::FormatError& e) {
        if (e.code() != "pairing_code_invalid")
            std::abort();
    }
    return 0;
}
