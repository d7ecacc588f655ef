#pragma once

#include <QCoroTask>

class QWidget;

namespace pw {

// "Enter pairing code" for the account of `position`'s ScreenContext: the new device's code, what it says about that device, the user's consent, then the
// approval; "Device approved. The new device opens your lists automatically." at the end. Failures (a wrong or
// expired code) propagate, for the caller's runAction to show.
QCoro::Task<> approveDevice(QWidget* position);

} // namespace pw
