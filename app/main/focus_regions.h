#pragma once

#include <vector>

class QWidget;

namespace pw {

// A part of a screen that F6 moves the keyboard between, and the widget where the keyboard lands in it (none: the
// first that Tab reaches there).
struct FocusRegion {
    QWidget* area;
    QWidget* landing;
};

// Where the keyboard lands in the shown region after (`step` 1) or before (-1) the one that holds `focus`; from
// outside every region, the first or the last. Regions with nowhere to land are passed over; none when no region
// has a place.
QWidget* regionLanding(const std::vector<FocusRegion>& regions, const QWidget* focus, int step);

// The first widget inside `area` that Tab reaches, or none.
QWidget* firstTabStop(QWidget* area);

} // namespace pw
