#pragma once

#include "core/model/snapshot.h"

#include <exception>
#include <optional>
#include <string>
#include <unordered_set>

namespace pw {

// What one sync cycle came to; the scheduler plans the next cycle from it.
struct SyncOutcome {
    enum class Result {
        stored,      // the server's state and what was sent are stored
        unchanged,   // the server holds what is stored: the projection shown can stay
        unreachable, // the backend could not be reached: worth trying again soon
        failed,      // anything else: the periodic cycle tries again
        revoked,     // this device no longer belongs to the account: its data is gone and no cycle runs again
    };
    Result result = Result::failed;
    // The backend took the queued changes and answered, even when storing its answer failed afterwards.
    bool reached = false;
    // A failure after the result was known (the projection could not be reloaded), passed on to whoever awaited the
    // cycle once the next one is planned.
    std::exception_ptr failure;
    // When what the cycle stored differs from the snapshot it began with (`since`) only in the records and items of
    // some lists and in what is outside them, not in the personal records: those lists.
    struct Touched {
        SnapshotRef since;
        std::unordered_set<std::string> lists;
    };
    std::optional<Touched> touched;

    bool succeeded() const { return result == Result::stored || result == Result::unchanged; }
};

} // namespace pw
