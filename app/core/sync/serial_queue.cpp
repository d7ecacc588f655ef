/*
 * Awaits the current tail, which finishes only after every task queued before the call.
 */
#include "core/sync/serial_queue.h"

namespace pw {

QCoro::Task<> SerialQueue::drained()
{
    Completion::Awaiter tail{state_->tail};
    co_await tail;
}

} // namespace pw
