#pragma once

#include "core/common/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace pw {

class ListRepository;

// The lines of a draft or server value ({"entry": …} or {"list": …}): name, quantity, note, description, each
// when it has something to say.
QStringList changeSummary(const Json& value);

// The review text of a conflict: the user's change and the current server version, then the
// fields in which the two differ, each with both values.
QString reviewText(const QWidget* position, const std::optional<Json>& draft, const std::optional<Json>& server);

// The pending changes dialog: the conflicts the repository holds; a row opens the review of that conflict, whose
// decision (apply again, keep the server version) closes both dialogs. Run inside runAction.
QCoro::Task<> reviewConflicts(QWidget* screen, ListRepository& repository);

} // namespace pw
