/*
 * Marks the completion as finished and queues the resumption of each waiter on the application's
 * event loop.
 */
#include "core/common/completion.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace pw {

void Completion::finish()
{
    finished_ = true;
    // Takes the list before scheduling anything. Once finished_ is set, new awaiters see
    // await_ready as true and never join this list.
    for (const auto waiter : std::exchange(waiters_, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace pw
