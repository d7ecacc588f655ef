#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace pw::ui {

enum class ConfirmTone { plain, destructive };

// A modal yes/no question (objectNames "confirmDialog", "confirmCancel", "confirmAccept"). The second button reads
// `action`, or "Confirm" when empty, and takes the error colour when what it confirms cannot be undone
// (`ConfirmTone::destructive`). Completes with true only when that button is pressed.
QCoro::Task<bool> confirm(QWidget* position, QString title, QString message, QString action = {},
                          ConfirmTone tone = ConfirmTone::plain);

} // namespace pw::ui
