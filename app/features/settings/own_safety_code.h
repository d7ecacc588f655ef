#pragma once

#include <QCoroTask>

class QWidget;

namespace pw {

// "My safety code": the own code of the account in `position`'s ScreenContext, as a QR code and as text to copy ("ownSafetyCodeDialog", "copySafetyCode").
// Fails with the state error "locked" while the vault is locked.
QCoro::Task<> showOwnSafetyCode(QWidget* position);

} // namespace pw
