#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace pw::ui {

// A modal yes/no question (objectNames "confirmDialog", "confirmCancel", "confirmAccept"). The second button reads
// `action`, or "Confirm" when empty. Completes with true only when that button is pressed.
QCoro::Task<bool> confirm(QWidget* position, QString title, QString message, QString action = {});

} // namespace pw::ui
