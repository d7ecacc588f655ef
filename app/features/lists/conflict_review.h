#pragma once

#include "core/common/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace pw {

struct ConflictSubject;
struct PendingChange;

// The lines of a draft or server value ({"entry": …} or {"list": …}): name, quantity, note, description, each
// when it has something to say.
QStringList changeSummary(const Json& value);

// What a conflict is about, naming its list and, for an item's change, its item.
QString conflictSubjectText(const QWidget* position, const PendingChange& change, const ConflictSubject& subject);

// What became of the conflict's record on the server, when that is more than a newer version; empty otherwise.
QString conflictSituationText(const QWidget* position, const ConflictSubject& subject, bool canApply);

// The review text of a conflict: the user's change and the current server version, then the
// fields in which the two differ, each with both values (only the fields the user changed, when the draft holds the
// content the change was made from).
QString reviewText(const QWidget* position, const std::optional<Json>& draft, const std::optional<Json>& server);

// The pending changes dialog: the conflicts the repository of `screen`'s ScreenContext holds; a row opens the review of that conflict, whose
// decision (apply again, keep the server version) closes both dialogs. Run inside runAction.
QCoro::Task<> reviewConflicts(QWidget* screen);

} // namespace pw
