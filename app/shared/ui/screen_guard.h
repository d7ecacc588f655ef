#pragma once

#include <QObject>
#include <QPointer>

namespace pw::ui {

// Taken before a co_await in a screen's coroutine: afterwards `shown()` tells whether the screen still exists,
// so the coroutine never touches a deleted screen.
class ScreenGuard {
public:
    explicit ScreenGuard(const QObject* screen) : screen_(screen) {}
    bool shown() const { return !screen_.isNull(); }

private:
    QPointer<const QObject> screen_;
};

} // namespace pw::ui
