#pragma once

#include <QCoroTask>

#include <memory>

class QWidget;

namespace pw {

class Account;

// "Manage devices": the account's devices, this one to rename, the others to revoke ("devicesDialog"; rows
// "device", buttons "renameDevice" and "revokeDevice").
QCoro::Task<> manageDevices(QWidget* position, std::shared_ptr<Account> account);

} // namespace pw
