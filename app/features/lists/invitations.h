#pragma once

#include <QCoroTask>

class QWidget;

namespace pw {

// The invitations dialog: choose an invitation, then decline it, leave it for later, or check the inviter's safety
// code and accept it, on the repository of `screen`'s ScreenContext. Run inside runAction.
QCoro::Task<> reviewInvitations(QWidget* screen);

} // namespace pw
