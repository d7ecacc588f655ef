#pragma once

#include <QCoroTask>

#include <string>

class QWidget;

namespace pw {

class ListRepository;

// The owner's dialog "Members": each member with its role, and per member the other role or "Revoke access"
// (asked first); either gives the list a new key. Run inside runAction.
QCoro::Task<> manageMembers(QWidget* screen, ListRepository& repository, std::string listId);

} // namespace pw
