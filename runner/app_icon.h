#pragma once

#include <QIcon>

#include <vector>

// The freedesktop sizes the program's icon comes in.
const std::vector<int>& appIconSizes();

// The program's icon, the brand mark: the desktop theme's "pemberwick" when there is one (a package installs it),
// else the pictures built into the program.
QIcon appIcon();

// Gives every window of the program the icon (main window, dialogs, panels) and tells the desktop which entry
// belongs to the program.
void useAppIcon();
