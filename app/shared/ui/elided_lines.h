#pragma once

#include <QStringList>

class QFont;
class QPaintDevice;

namespace pw::ui {

// A user's text in a text area `width` pixels wide: wrapped at spaces up to `maxLines` lines (0: as many as it
// needs); a word wider than the room ends in an ellipsis, and so does the last line when more text follows.
struct ElidedLines {
    QStringList lines;
    bool cut = false; // some of the text is not shown
};
ElidedLines elidedLines(
    const QString& text, const QFont& font, int width, int maxLines, const QPaintDevice* device = nullptr);

} // namespace pw::ui
