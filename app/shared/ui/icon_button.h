#pragma once

#include <QString>

class QToolButton;

namespace pw::ui {

// A round icon button of the theme: the symbol `icon`, `tip` as its tool tip and accessible name.
QToolButton* iconButton(const QString& icon, const QString& tip, const QString& name);

} // namespace pw::ui
