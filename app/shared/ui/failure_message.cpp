/*
 * Turns a failed task's exception into a transient message at the screen that started the work.
 */
#include "shared/ui/failure_message.h"

#include "core/common/lifetime_guard.h"
#include "shared/ui/message.h"
#include "shared/ui/problem.h"

#include <QWidget>

#include <stdexcept>

namespace pw::ui {

TaskFailureHandler failureMessage(QWidget* position)
{
    // The guard is checked before the raw pointer is used, so a failure arriving after the screen
    // is gone is dropped.
    return [position, screen = LifetimeGuard(position)](std::exception_ptr failure) {
        if (!screen.alive())
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            message(position, problem(position, error));
        } catch (...) {
            // A non-standard exception becomes a runtime_error with empty text, so problem still
            // receives an exception to describe.
            message(position, problem(position, std::runtime_error("")));
        }
    };
}

} // namespace pw::ui
