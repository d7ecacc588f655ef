#pragma once

class QPushButton;

namespace pw::ui {

// Marks `button` as one whose action destroys data for good: it takes the theme's error colour in place of the
// primary one (an error fill for a filled button; error text, and an error symbol in a list row, otherwise).
void markDestructive(QPushButton* button);

} // namespace pw::ui
