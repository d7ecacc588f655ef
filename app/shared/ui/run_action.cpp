/*
 * Awaits the action, sending any exception to failureMessage(position)'s handler.
 */
#include "shared/ui/run_action.h"

#include "shared/ui/failure_message.h"

namespace pw::ui {

QCoro::Task<> runAction(QWidget* position, std::function<QCoro::Task<>()> action)
{
    const TaskFailureHandler onFailure = failureMessage(position);
    // The try covers both an exception thrown while calling action and one thrown during the
    // await.
    try {
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (...) {
        onFailure(std::current_exception());
    }
}

} // namespace pw::ui
