#include "shared/ui/run_action.h"

#include "shared/ui/message.h"
#include "shared/ui/problem.h"
#include "shared/ui/screen_guard.h"

#include <QString>
#include <QWidget>

#include <stdexcept>

namespace pw::ui {

QCoro::Task<> runAction(QWidget* position, std::function<QCoro::Task<>()> action)
{
    const ScreenGuard screen(position);
    try {
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (const std::exception& error) {
        if (screen.shown())
            message(position, problem(position, error));
    } catch (...) {
        if (screen.shown())
            message(position, problem(position, std::runtime_error("")));
    }
}

} // namespace pw::ui
