#pragma once

#include <QObject>
#include <QPointer>

namespace pw {

// Taken before a co_await in a coroutine that works on an object it does not own (a screen, a dialog, the state):
// afterwards `alive()` tells whether the object still exists, so the coroutine never touches a deleted one.
class LifetimeGuard {
public:
    explicit LifetimeGuard(const QObject* object) : object_(object) {}
    bool alive() const { return !object_.isNull(); }

private:
    QPointer<const QObject> object_;
};

} // namespace pw
