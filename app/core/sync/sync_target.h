#pragma once

#include "core/sync/sync_outcome.h"

#include <QCoroTask>

namespace pw {

// What a SyncScheduler drives.
class SyncTarget {
public:
    // Runs one cycle now; the caller holds its turn on the queue.
    virtual QCoro::Task<SyncOutcome> cycle() = 0;
    // Tells the backend about this device; the scheduler sends it once a session, after a cycle reached the backend.
    virtual QCoro::Task<> reportDevice() = 0;

protected:
    ~SyncTarget() = default;
};

} // namespace pw
