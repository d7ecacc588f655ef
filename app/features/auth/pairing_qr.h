#pragma once

#include "shared/ui/code_qr.h"

namespace pw {

// The pairing code as a QR code: "pemberwick-pairing:" + the code, labelled "Pairing QR code".
class PairingQr : public ui::CodeQr {
    Q_OBJECT
public:
    PairingQr(const QString& code, QWidget* parent);
};

} // namespace pw
