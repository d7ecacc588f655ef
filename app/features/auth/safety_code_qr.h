#pragma once

#include "shared/ui/code_qr.h"

namespace pw {

// A safety code (displayed or normalised) as a QR code of its QR text, labelled "Safety code QR code".
class SafetyCodeQr : public ui::CodeQr {
    Q_OBJECT
public:
    SafetyCodeQr(const QString& code, QWidget* parent);
};

} // namespace pw
