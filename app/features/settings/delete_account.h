#pragma once

#include <QCoroTask>

class QWidget;

namespace pw {

class ListRepository;
struct ScreenServices;

// "Delete account": a warning, the account password always, then the server deletes the account; only then is
// everything of it erased on this device and the session ended (the shell returns to sign-in). A failure of the
// server's deletion stops before anything local is touched.
QCoro::Task<> deleteAccount(QWidget* position, const ScreenServices& services, ListRepository& repository);

} // namespace pw
