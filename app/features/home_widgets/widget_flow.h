#pragma once

#include "core/home_widgets/home_widgets.h"

#include <QCoroTask>

#include <string>

class QWidget;

namespace pw {

// "Widget: Quick add" / "Widget: Checklist" of the list's menu: asks whether the list may open in a small desktop
// window, then configures and shows the panel in the language in force, through the desktop-widget publisher of
// `position`'s ScreenContext. Run inside runAction.
QCoro::Task<> openWidget(QWidget* position, HomeWidget kind, std::string listId);

} // namespace pw
