#pragma once

#include <QString>

#include <chrono>

class QWidget;

namespace pw::ui {

inline constexpr std::chrono::milliseconds messageDuration{4000};

// Shows `text` in a bar at the bottom of `position`'s window for `messageDuration`, replacing a bar still shown.
// The bar is a direct child of the window named "transientMessage".
void message(QWidget* position, const QString& text);

} // namespace pw::ui
