#pragma once

#include "core/common/json.h"

#include <QCoroTask>

#include <optional>

class QWidget;

namespace pw {

struct ListViewData;

// The colours a list can take, in table order: ARGB value and name in both languages.
struct ListColor {
    std::uint32_t argb;
    const char* english;
    const char* german;
};
const std::vector<ListColor>& listColors();

// The list editor (name, description, icon, colour). Completes with the list's content with those fields set
// (other fields of an edited list pass through unchanged), or with no value when cancelled. Object names:
// "listEditor", "listEditorName", "listEditorDescription", "icon_<key>", "color_<n>", "listEditorSave".
QCoro::Task<std::optional<Json>> listEditor(QWidget* position, const ListViewData* list);

} // namespace pw
