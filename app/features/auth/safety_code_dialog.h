#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace pw {

// The safety-code dialog (objectNames "safetyCodeDialog", "safetyCodeField", "safetyCodeDialogCancel",
// "safetyCodeDialogAccept"): the caller's title and message and a field for the other person's code. Completes
// with the normalised entry on "Verify code" (also when empty: it matches no code), with no value on "Cancel",
// Escape or when the window goes. The code is typed or pasted; the desktop has no camera scanner.
QCoro::Task<std::optional<QString>> askSafetyCode(QWidget* position, QString message, QString title);

} // namespace pw
