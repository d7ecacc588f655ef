#include "shared/ui/run_action.h"

#include "core/common/lifetime_guard.h"
#include "shared/ui/message.h"
#include "shared/ui/problem.h"

#include <QString>
#include <QWidget>

#include <stdexcept>

namespace pw::ui {

QCoro::Task<> runAction(QWidget* position, std::function<QCoro::Task<>()> action)
{
    const LifetimeGuard screen(position);
    try {
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (const std::exception& error) {
        if (screen.alive())
            message(position, problem(position, error));
    } catch (...) {
        if (screen.alive())
            message(position, problem(position, std::runtime_error("")));
    }
}

} // namespace pw::ui
