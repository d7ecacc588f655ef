#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace pw::test {

// The texts and icons of `window` (and of its open dialogs) that are drawn with too little contrast against what
// lies under them: below 4.5:1 for text, 3:1 for large text and icons. Measured on the drawn picture, so it judges
// what a reader sees, whatever set the colours. A list's mark needs 3:1 for its square against its surroundings, as
// the square carries the list's colour, and 3:1 for its icon against the square. Each entry names the widget and the
// ratio found.
QStringList lowContrast(QWidget* window);

} // namespace pw::test
