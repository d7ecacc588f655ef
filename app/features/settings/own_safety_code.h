#pragma once

#include <QCoroTask>

class QWidget;

namespace pw {

class Account;
class Clipboard;

// "My safety code": the account's own code as a QR code and as text to copy ("ownSafetyCodeDialog", "copySafetyCode").
// Fails with the state error "locked" while the vault is locked.
QCoro::Task<> showOwnSafetyCode(QWidget* position, const Account& account, Clipboard& clipboard);

} // namespace pw
