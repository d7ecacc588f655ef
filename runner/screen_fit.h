#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

class QWidget;

// Where a top-level window may be: on a screen, whole. `frame` is the window with its title bar and borders; `areas`
// are the screens' free areas (without task bars), `primary` the primary screen's. The frame stays on the screen that
// shows the most of it, shrunk to that screen's free area and moved inside it; a frame on no screen (its screen is
// gone) goes to the middle of the primary screen.
QRect fitFrame(QRect frame, const QList<QRect>& areas, const QRect& primary);

// Fits a top-level window onto the screens there are, as above. Before the window is first shown its frame is not
// known, so a title bar of the style's height is allowed for.
void keepOnScreen(QWidget* window);
