#pragma once

#include "core/common/backoff.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>
#include <string>

namespace pw {

class RealtimeChannel;
class RealtimeClient;
class SerialQueue;
class SyncTarget;
struct SyncOutcome;

// Decides when the target's cycles run: soon after start and on request ("sync soon": requests made while one waits
// on the queue are served by it), every `period`, on every signal of the account's realtime channel, and soon again
// after a cycle that could not reach the backend, with growing waits. After a cycle that reached the backend it
// reports the device, once. A revoked device is not synced again.
class SyncScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultPeriod{25000};

    // The cycles it asks for wait their turn on `queue`, behind the other work on the account's data. `realtime` is
    // none in local mode and in tests.
    SyncScheduler(SyncTarget& target, SerialQueue& queue, RealtimeClient* realtime, Backoff retry,
                  std::chrono::milliseconds period = defaultPeriod);
    ~SyncScheduler() override;

    // Subscribes to the user's change signals, starts the periodic cycles and asks for one.
    void start(const std::string& userId);
    // No cycle is asked for from now on; completes when the queue has drained and the device report has ended.
    QCoro::Task<> close();
    void syncSoon();
    // Runs a cycle now, in the caller's turn on the queue, and plans what follows from its outcome.
    QCoro::Task<> runCycle();

    bool stopped() const { return stopped_; }
    // Runs while a cycle that could not reach the backend waits to be tried again, sooner than the periodic one.
    const QTimer& retryTimer() const { return retryTimer_; }

private:
    void _follow(const SyncOutcome& outcome);
    QCoro::Task<> _report();

    SyncTarget& target_;
    SerialQueue& queue_;
    RealtimeClient* realtime_;
    RealtimeChannel* channel_ = nullptr;
    QTimer timer_;
    QTimer retryTimer_;
    Backoff retryBackoff_;
    bool queued_ = false;
    bool closed_ = false;
    bool stopped_ = false;
    enum class Report { none, running, failed, done } report_ = Report::none;
    std::optional<QCoro::Task<>> reportTask_;
};

} // namespace pw
