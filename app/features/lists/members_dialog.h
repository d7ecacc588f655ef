#pragma once

#include <QCoroTask>

#include <string>

class QWidget;

namespace pw {

// The owner's dialog "Members": each member by address with its role, and per member the other role or "Revoke
// access" (asked first), either of which gives the list a new key; below, the pending invitations by address, each
// with "Cancel invitation". Run inside runAction.
QCoro::Task<> manageMembers(QWidget* screen, std::string listId);

} // namespace pw
