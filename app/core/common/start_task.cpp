#include "core/common/start_task.h"

#include <utility>

namespace pw {

namespace {

QCoro::Task<> watch(QCoro::Task<> task, TaskFailureHandler onFailure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        onFailure(std::current_exception());
    }
}

} // namespace

void startTask(QCoro::Task<> task, TaskFailureHandler onFailure)
{
    // QCoro keeps an unawaited coroutine running to its end; `watch` is that coroutine here.
    watch(std::move(task), std::move(onFailure));
}

} // namespace pw
