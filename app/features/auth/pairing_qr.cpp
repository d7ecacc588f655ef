/*
 * Turns a pairing code into a QR widget whose text is the code after the "pemberwick-pairing:"
 * prefix.
 */
#include "features/auth/pairing_qr.h"

#include "shared/ui/tr.h"

namespace pw {

PairingQr::PairingQr(const QString& code, QWidget* parent)
    : ui::CodeQr(
        QStringLiteral("pemberwick-pairing:") + code, ui::tr(parent, "Kopplungs-QR-Code", "Pairing QR code"), parent)
{
    setObjectName(QStringLiteral("pairingQr"));
}

} // namespace pw
