#pragma once

#include "core/common/json.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace pws {

// Reads new pw_signals rows every few tens of milliseconds on a connection and thread of its own, and hands each
// row on once. Polling, not LISTEN/NOTIFY: a notifying transaction holds a global lock through its commit, which
// serialises every change of every account.
class SignalReader {
public:
    SignalReader(std::string connectionString, std::function<void(const pw::Json&)> onSignal);
    ~SignalReader();

private:
    void run();

    std::string connectionString_;
    std::function<void(const pw::Json&)> onSignal_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace pws
