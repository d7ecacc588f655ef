#pragma once

#include <QCoroTask>

class QWidget;

namespace pw {

class ListRepository;

// The changes the server refused, each with why and a way to discard it. Run inside runAction.
QCoro::Task<> reviewConflicts(QWidget* screen, ListRepository& repository);

} // namespace pw
