/*
 * Computes jittered waits between reconnection attempts. The step doubles on each call up to the
 * longest, and a random part of up to half the step is taken off.
 */
#include "core/common/backoff.h"

#include <QRandomGenerator>

#include <algorithm>

namespace pw {

// The first wait is at least 1 ms, and the longest is at least the first, so doubling always makes
// progress and never falls.
Backoff::Backoff(std::chrono::milliseconds first, std::chrono::milliseconds longest)
    : first_(std::max(first, std::chrono::milliseconds(1))), longest_(std::max(longest, first_)), step_(first_)
{
}

std::chrono::milliseconds Backoff::next()
{
    const std::chrono::milliseconds step = step_;
    step_ = std::min(step_ * 2, longest_);
    // For example, a step of 1000 ms gives a cut drawn from 0 to 500, so the wait is 500 to 1000
    // ms, and the next step becomes 2000 ms, capped at the longest.
    const auto half = static_cast<quint64>(step.count() / 2);
    const auto cut = static_cast<qint64>(QRandomGenerator::global()->bounded(half + 1));
    return step - std::chrono::milliseconds(cut);
}

} // namespace pw
