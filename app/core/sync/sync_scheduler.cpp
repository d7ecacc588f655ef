/*
 * Turns timer ticks, realtime signals and explicit requests into sync cycles on the serial queue,
 * with at most one cycle waiting at a time. syncSoon queues a call to runCycle; runCycle awaits
 * the target's cycle and passes its outcome to _follow. _follow resets or advances the retry
 * backoff, stops all syncing on revocation and starts the one device report. close must complete
 * before the target goes away, because it waits for the queue and the report.
 */
#include "core/sync/sync_scheduler.h"

#include "core/backend/realtime_channel.h"
#include "core/backend/realtime_client.h"
#include "core/common/start_task.h"
#include "core/sync/serial_queue.h"
#include "core/sync/sync_target.h"

namespace pw {

SyncScheduler::SyncScheduler(SyncTarget& target, SerialQueue& queue, RealtimeClient* realtime, Backoff retry,
                             std::chrono::milliseconds period)
    : target_(target), queue_(queue), realtime_(realtime), retryBackoff_(retry)
{
    // The periodic timer repeats, while the retry timer fires once per backoff step.
    timer_.setInterval(period);
    connect(&timer_, &QTimer::timeout, this, &SyncScheduler::syncSoon);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &SyncScheduler::syncSoon);
}

SyncScheduler::~SyncScheduler() = default;

void SyncScheduler::start(const std::string& userId)
{
    if (realtime_) {
        const QString user = QString::fromStdString(userId);
        // The channel watches the pw_signals rows whose user_id equals this user.
        channel_ = realtime_->channel(QStringLiteral("pemberwick:") + user,
                                      RealtimeChannel::changesOf(QStringLiteral("public"), QStringLiteral("pw_signals"),
                                                                 QStringLiteral("user_id=eq.") + user));
        connect(channel_, &RealtimeChannel::subscribed, this, &SyncScheduler::syncSoon);
        connect(channel_, &RealtimeChannel::changed, this, &SyncScheduler::syncSoon);
    }
    timer_.start();
    syncSoon();
}

QCoro::Task<> SyncScheduler::close()
{
    closed_ = true;
    timer_.stop();
    retryTimer_.stop();
    if (channel_) {
        // Disconnecting before removing the channel keeps late signals from asking for a cycle
        // after close.
        disconnect(channel_, nullptr, this, nullptr);
        realtime_->removeChannel(channel_);
        channel_ = nullptr;
    }
    co_await queue_.drained();
    if (reportTask_ && !reportTask_->isReady())
        co_await *reportTask_; // it uses what the target works on, which may go once this completes
}

void SyncScheduler::syncSoon()
{
    // queued_ merges requests: while a cycle waits on the queue, further requests are served by
    // it.
    if (queued_ || closed_ || stopped_)
        return;
    queued_ = true;
    // Requests from now until the cycle's turn comes are served by it; later ones need the next cycle.
    auto cycle = [this] {
        // queued_ is cleared as soon as the cycle starts, so a request that arrives during the
        // cycle queues another one.
        queued_ = false;
        return runCycle();
    };
    startTask(queue_.run(cycle), [this](std::exception_ptr) { queued_ = false; });
}

QCoro::Task<> SyncScheduler::runCycle()
{
    if (stopped_)
        co_return;
    const SyncOutcome outcome = co_await target_.cycle();
    _follow(outcome);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
}

void SyncScheduler::_follow(const SyncOutcome& outcome)
{
    using Result = SyncOutcome::Result;
    if (outcome.result == Result::revoked) {
        stopped_ = true;
        timer_.stop();
        retryTimer_.stop();
    } else if (outcome.succeeded()) {
        retryBackoff_.reset();
        retryTimer_.stop();
    } else if (outcome.result == Result::unreachable && !closed_) {
        // Only an unreachable backend gets the quicker backoff retry; a failed cycle waits for the
        // periodic timer.
        retryTimer_.start(retryBackoff_.next());
    }
    // The report runs only when it has never run or has failed; a running or finished report is
    // not restarted.
    if (outcome.reached && (report_ == Report::none || report_ == Report::failed)) {
        report_ = Report::running;
        // The task is kept so that close can await it.
        reportTask_.emplace(_report());
    }
}

QCoro::Task<> SyncScheduler::_report()
{
    try {
        co_await target_.reportDevice();
        report_ = Report::done;
    } catch (const std::exception&) {
        report_ = Report::failed; // the next cycle that reaches the backend tries again
    }
}

} // namespace pw
