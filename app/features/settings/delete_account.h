#pragma once

#include <QCoroTask>

class QWidget;

namespace pw {

// "Delete account" of the account in `position`'s ScreenContext: a warning, the account password always, then the server deletes the account; only then is
// everything of it erased on this device and the session ended (the shell returns to sign-in). A failure of the
// server's deletion stops before anything local is touched.
QCoro::Task<> deleteAccount(QWidget* position);

} // namespace pw
