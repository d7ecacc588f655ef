#pragma once

#include <chrono>

namespace pw {

// The waits between attempts to reach a service that went away: `first`, doubled after every failed attempt up to
// `longest`. Each wait is drawn at random from the upper half of its step, so devices cut off together do not all
// come back at the same moment.
class Backoff {
public:
    Backoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    // The wait before the next attempt; every call counts one more failure.
    std::chrono::milliseconds next();
    // The service answered: the next wait is the first one again.
    void reset() { step_ = first_; }

private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds longest_;
    std::chrono::milliseconds step_;
};

} // namespace pw
