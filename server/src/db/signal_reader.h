#pragma once

#include "core/common/json.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace pws {

// Hands each new pw_signals row on once, on a connection and thread of its own. The connection listens for the
// rows' notification and reads when woken. It reads by writing transaction: rows of transactions that may still
// be running are read again until their transaction has ended, so a signal committed late is still delivered.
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
