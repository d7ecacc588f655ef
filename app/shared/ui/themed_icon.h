#pragma once

#include "shared/ui/theme.h"

#include <QString>

class QAbstractButton;
class QAction;
class QWidget;

namespace pw::ui {

// Gives `button` the symbol `name` in the colour `role` of the theme in force at the button, and keeps it in that
// colour when the theme changes, e.g. setThemedIcon(unlock, "lock_open", &ThemeColors::onPrimary).
void setThemedIcon(QAbstractButton* button, const QString& name, QColor ThemeColors::*role);
// The same for an action shown in `host` (e.g. inside a text field).
void setThemedIcon(QAction* action, QWidget* host, const QString& name, QColor ThemeColors::*role);

} // namespace pw::ui
