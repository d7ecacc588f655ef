#pragma once

#include "core/common/clock.h"

#include <QTimeZone>

namespace pw::test {

// A clock that stands still until a test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc())) : now_(start) {}
    QDateTime now() const override { return now_; }
    void advance(qint64 seconds) { now_ = now_.addSecs(seconds); }
    void set(QDateTime time) { now_ = std::move(time); }

private:
    QDateTime now_;
};

} // namespace pw::test
