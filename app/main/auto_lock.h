#pragma once

#include "core/common/json.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <optional>

namespace pw {

class Clock;

// The "auto_lock" preference in whole seconds: absent or anything else counts as 0, longer than a timer can wait as
// the longest it can.
int autoLockSeconds(const Json& preferences);

// Locks after a period without input. The deadline is kept on the app's clock beside the timer: a timer stands still
// while the system sleeps, so coming back to the foreground after the deadline locks at once.
class AutoLock : public QObject {
    Q_OBJECT
public:
    explicit AutoLock(const Clock& clock, QObject* parent = nullptr);

    // A new period of `seconds` starts now; 0 or less: nothing locks.
    void restart(int seconds);
    void stop() { restart(0); }
    // The period has ended, whether the timer has fired or not.
    bool due() const;
    int seconds() const { return seconds_; }
    const std::optional<QDateTime>& deadline() const { return deadline_; }
    const QTimer& timer() const { return timer_; }
    // Only becoming active counts.
    void applicationStateChanged(Qt::ApplicationState state);

signals:
    // The timer fired, or the app became active after the deadline.
    void lockDue();
    // The app became active before the deadline, or with nothing to lock.
    void resumed();

private:
    const Clock& clock_;
    QTimer timer_;
    std::optional<QDateTime> deadline_;
    int seconds_ = 0;
};

} // namespace pw
