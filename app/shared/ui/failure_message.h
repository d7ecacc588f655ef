#pragma once

#include "core/common/start_task.h"

class QWidget;

namespace pw::ui {

// The handler of a screen's failed work: the failure becomes a transient message while the screen at `position`
// still exists, and is dropped otherwise. For `pw::startTask`; `runAction` uses it too.
TaskFailureHandler failureMessage(QWidget* position);

} // namespace pw::ui
