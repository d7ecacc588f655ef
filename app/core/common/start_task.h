#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

namespace pw {

// What becomes of a failure of work that nobody awaits (show it, end on an error page, ...).
using TaskFailureHandler = std::function<void(std::exception_ptr)>;

// The one way to start work without awaiting it: `task` runs to its end, and a failure goes to `onFailure` instead of
// vanishing with the task.
void startTask(QCoro::Task<> task, TaskFailureHandler onFailure);

} // namespace pw
