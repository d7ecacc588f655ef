#pragma once

#include "core/common/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace pw {

class FileSaveChooser;
class ListRepository;

// Asks whether an unencrypted file may be written. (Checking the user's identity as well comes with the settings.)
QCoro::Task<bool> authorizeExport(QWidget* screen);

// The export as JSON text indented by two spaces, UTF-8, written to the place the user chooses (suggested
// "pemberwick-export.json"), replacing a file there only once all of it is written; nothing when the user cancels.
QCoro::Task<> saveExport(QWidget* screen, FileSaveChooser& files, Json content);

// One list's export, after the confirmation. Run inside runAction.
QCoro::Task<> exportOneList(QWidget* screen, ListRepository& repository, FileSaveChooser& files, std::string listId);

} // namespace pw
