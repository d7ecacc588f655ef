#pragma once

#include <QString>

namespace pw::ui {

struct ThemeColors;

// The app's one style sheet in the given colours; the roles it understands are listed at applyTheme.
QString themeStyleSheet(const ThemeColors& colors);

} // namespace pw::ui
