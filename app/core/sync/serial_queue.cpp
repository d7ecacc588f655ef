#include "core/sync/serial_queue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pw {

void SerialQueue::Gate::release()
{
    open = true;
    // The next task resumes from the event loop, not inside the finishing one, so long queues never nest stacks.
    for (const auto waiter : std::exchange(waiters, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> SerialQueue::drained()
{
    GateAwaiter tail{state_->tail};
    co_await tail;
}

} // namespace pw
