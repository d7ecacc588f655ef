#pragma once

#include <QCoroTask>

class QWidget;

namespace pw {

class ListRepository;

// The invitations dialog: choose an invitation, then decline it, leave it for later, or check the inviter's safety
// code and accept it. Run inside runAction.
QCoro::Task<> reviewInvitations(QWidget* screen, ListRepository& repository);

} // namespace pw
