#pragma once

#include <QDateTime>

namespace pw {

// The current time, injectable so tests can move it (trash days, expiry, auto-lock).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace pw
