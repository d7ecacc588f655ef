#pragma once

#include <QCoroTask>
#include <QString>

#include <cstdint>

#include <optional>
#include <string>

class QWidget;

namespace pw {

// Each flow reaches the repository through the ScreenContext above `screen`.

// Opens the list editor for a new list and creates it at the end of the manual order; completes with its id, or ""
// when the user cancelled or the screen went. Run inside runAction.
QCoro::Task<std::string> createList(QWidget* screen);

// Opens the entry editor for a new item (no `itemId`) or an existing one, when the list is writable, and saves the
// result: a new item after every item of the list (the trash's included), an existing one in its place and against
// the version the editor opened. Nothing is saved when the list stopped being writable meanwhile. Run inside
// runAction.
QCoro::Task<> editListEntry(QWidget* screen, std::string listId, std::optional<std::string> itemId = std::nullopt,
                            bool autofocus = false);

// The sentence added to "Move to trash?" for an own list with `members` members (with a leading blank), nothing
// for an unshared one.
QString membersLoseAccess(const QWidget* position, std::int64_t members);

// Asks "Move to trash?" (saying that the members of a shared list lose it too) and moves the list there; true when
// it did. Run inside runAction.
QCoro::Task<bool> trashList(QWidget* screen, std::string listId);

// Asks "Leave this list?" and gives up the share of a list the user does not own; true when it did. Run inside
// runAction.
QCoro::Task<bool> leaveList(QWidget* screen, std::string listId);

} // namespace pw
