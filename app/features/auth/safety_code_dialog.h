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

// Asks for the other person's code with `askSafetyCode` and compares it with `expected` (the displayed code
// computed here): true when they match; on a mismatch says "The safety code does not match."; false then and when
// the user cancelled or the screen went.
QCoro::Task<bool> safetyCodeMatches(QWidget* screen, QString expected, QString message, QString title);

} // namespace pw
