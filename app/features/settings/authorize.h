#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace pw {

// The identity check before sensitive actions, with the services of `position`'s ScreenContext, titled with what it is for (`purpose`): the system's own user
// verification first (unless `forcePassword`), else, and wherever the system cannot check its user, the account
// password, which signs in again and re-registers this device. True when the user proved who they are; false when
// they cancelled. A wrong password fails (for runAction to say so); without an account password (local mode) and
// without the system's check it says "Set up a device PIN or biometrics first." and answers false.
QCoro::Task<bool> authorize(QWidget* position, QString purpose, bool forcePassword = false);

} // namespace pw
