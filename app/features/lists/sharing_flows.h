#pragma once

#include "core/common/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace pw {

struct ListViewData;

// "Owner" / "Editor" / "Viewer" (any other value) in the language in force at `position`.
QString roleLabel(const QWidget* position, const std::string& role);

// Whether the user may invite others to `list`: with a backend, when its rights allow it.
bool canInviteToList(bool withBackend, const ListViewData& list);

// Whether the person behind `userId` and `keys` is confirmed: at once when the user verified exactly these keys
// before, else by comparing their safety code (the dialog says first when their keys changed since).
QCoro::Task<bool> personConfirmed(QWidget* screen, std::string userId, Json keys, QString instructions,
                                  QString title);

// Asks for the other person's address and role, checks their safety code unless the user verified exactly these
// keys before, and invites them. Run it inside
// runAction: a failing lookup or invitation becomes its problem sentence.
QCoro::Task<> inviteToList(QWidget* screen, std::string listId);

// The dialog "Permission": "editor" or "viewer", none when dismissed.
QCoro::Task<std::optional<std::string>> askRole(QWidget* position);

} // namespace pw
