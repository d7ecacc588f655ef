#pragma once

#include <QCoroTask>

#include <functional>

class QWidget;

namespace pw::ui {

// Runs a screen's action; a failure goes to `failureMessage(position)`. Never fails itself, so a caller that does
// not wait for the end may drop the task; one that does (to end a busy state, say) awaits it.
QCoro::Task<> runAction(QWidget* position, std::function<QCoro::Task<>()> action);

} // namespace pw::ui
