/*
 * Turns the auto-lock preference into a period and runs that period on a single-shot timer. The
 * deadline is kept on the injected clock, so due() and the check on becoming active still count
 * time that passed while the timer stood still.
 */
#include "main/auto_lock.h"

#include "core/common/clock.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace pw {

namespace {

// The longest period a one-shot timer can wait.
constexpr long long longestPeriod = std::numeric_limits<int>::max() / 1000;

} // namespace

int autoLockSeconds(const Json& preferences)
{
    const auto found = preferences.find("auto_lock");
    if (found == preferences.end() || !found->is_number_integer())
        return 0;
    // Example: 5000000 becomes 2147483, the longest whole-second wait in int milliseconds.
    // Negative values become 0.
    return static_cast<int>(std::clamp(found->get<long long>(), 0LL, longestPeriod));
}

AutoLock::AutoLock(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &AutoLock::lockDue);
}

void AutoLock::restart(int seconds)
{
    timer_.stop();
    seconds_ = seconds;
    // Cleared before the early return, so a period of 0 or less leaves due() false.
    deadline_.reset();
    if (seconds <= 0)
        return;
    deadline_ = clock_.now().addSecs(seconds);
    timer_.start(std::chrono::seconds(seconds));
}

bool AutoLock::due() const
{
    return deadline_ && clock_.now() >= *deadline_;
}

void AutoLock::applicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    // When the deadline has passed, the app locks on becoming active, even though the stalled
    // timer never fired.
    if (due())
        emit lockDue();
    else
        emit resumed();
}

} // namespace pw
