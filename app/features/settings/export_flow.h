#pragma once

#include "core/common/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace pw {

class ListRepository;

// Each step reaches the repository and the services through `screen`'s ScreenContext.

// Asks whether an unencrypted file of one list (or of all the user's lists) may be written, then checks the user's
// identity (`authorize`).
QCoro::Task<bool> authorizeExport(QWidget* screen, bool allLists);

// The export as JSON text indented by two spaces, UTF-8, written to the place the user chooses (suggested
// "pemberwick-export.json"), replacing a file there only once all of it is written; nothing when the user cancels.
QCoro::Task<> saveExport(QWidget* screen, Json content);

// One list's export, after the confirmation. Run inside runAction.
QCoro::Task<> exportOneList(QWidget* screen, std::string listId);
// Every list the user owns and has not put in the trash, in the repository's order: {"lists": [...]}.
QCoro::Task<> exportOwnedLists(QWidget* screen);
// The lists `exportOwnedLists` takes; none disables the action.
bool hasOwnedLists(const ListRepository& repository);

} // namespace pw
