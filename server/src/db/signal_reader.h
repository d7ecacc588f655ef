#pragma once

#include "core/common/json.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace pws {

// Hands each new pw_signals row on once, on a connection and thread of its own.
//
// Wake-ups: `changed` (after a committed write of this server) sends NOTIFY pw_signals on the reader's connection,
// which wakes every server listening on the database, this one too, and the reader reads when woken. The
// notification is sent from here, after the writer's commit, and not by a trigger: a notifying transaction holds a
// database-wide lock through its commit, which would put every change of every account in one line.
//
// Order: rows are read by writing transaction; rows of transactions that may still be running are read again
// until their transaction has ended, so a signal committed late is still delivered.
class SignalReader {
public:
    SignalReader(std::string connectionString, std::function<void(const pw::Json&)> onSignal);
    ~SignalReader();

    // Thread-safe and cheap; wake-ups that come while one is under way are sent as one more.
    void changed();

private:
    void run();

    std::string connectionString_;
    std::function<void(const pw::Json&)> onSignal_;
    std::atomic<bool> stopping_{false};
    int wakeFd_; // an eventfd
    std::thread thread_;
};

} // namespace pws
