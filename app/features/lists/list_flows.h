#pragma once

#include <QCoroTask>

#include <string>

class QWidget;

namespace pw {

class ListRepository;

// Asks for a new list's name and creates it at the end of the manual order; completes with its id, or "" when the
// user cancelled or the screen went. Run inside runAction.
QCoro::Task<std::string> createList(QWidget* screen, ListRepository& repository);

// Asks for a new item's name and adds it after every item of the list (the trash's included), when the list is
// still writable. Run inside runAction.
QCoro::Task<> editListEntry(QWidget* screen, ListRepository& repository, std::string listId);

} // namespace pw
