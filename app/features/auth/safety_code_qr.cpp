/*
 * Wraps a safety code in a QR widget whose content is the QR text built from that code.
 */
#include "features/auth/safety_code_qr.h"

#include "core/account/safety_code.h"
#include "shared/ui/tr.h"

namespace pw {

SafetyCodeQr::SafetyCodeQr(const QString& code, QWidget* parent)
    : ui::CodeQr(safetyCodeQrText(code), ui::tr(parent, "Sicherheitscode als QR-Code", "Safety code QR code"), parent)
{
    setObjectName(QStringLiteral("safetyCodeQr"));
}

} // namespace pw
