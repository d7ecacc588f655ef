#pragma once

#include "core/common/json.h"
#include "core/model/models.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace pw {

// "Urgent" / "Important" / "Normal" in the language in force at `position`.
QString priorityLabel(const QWidget* position, EntryPriority priority);

// The entry editor (name, quantity, priority, note). Completes with the item's content with those fields and
// "done" set (other fields of an edited item pass through; no position), or with no value when cancelled. Object
// names: "entryEditor", "entryEditorName", "entryEditorQuantity", "entryEditorPriority", "entryEditorNote",
// "entryEditorSave", and "…Error" for the checks' lines; the quantity is checked while it is typed. Ctrl+Enter
// saves, also from the multi-line note.
QCoro::Task<std::optional<Json>> entryEditor(QWidget* position, bool autofocus, const EntryData* entry);

} // namespace pw
