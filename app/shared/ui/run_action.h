#pragma once

#include <QCoroTask>

#include <functional>

class QWidget;

namespace pw::ui {

// Runs a screen's action; a failure becomes a transient message while the screen at `position` still exists and is
// dropped otherwise. Never fails itself.
QCoro::Task<> runAction(QWidget* position, std::function<QCoro::Task<>()> action);

} // namespace pw::ui
