#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace pw::ui {

inline constexpr std::chrono::milliseconds messageDuration{4000};

// Shows `text` in a bar at the bottom of `position`'s window for `messageDuration`, replacing a bar still shown.
// The bar is a direct child of the window named "transientMessage".
void message(QWidget* position, const QString& text);
// The same with a text button at its end ("transientMessageAction") that runs `action` and closes the bar.
void message(QWidget* position, const QString& text, const QString& actionText, std::function<void()> action);

} // namespace pw::ui
