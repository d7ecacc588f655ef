#pragma once

#include <QCoroTask>

class QWidget;

namespace pw {

// "Manage devices": the devices of the account in `position`'s ScreenContext, this one to rename, the others to revoke ("devicesDialog"; rows
// "device", buttons "renameDevice" and "revokeDevice").
QCoro::Task<> manageDevices(QWidget* position);

} // namespace pw
