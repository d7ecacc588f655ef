#pragma once

#include <QString>

class QWidget;

namespace pw::ui {

// A text about `count` things in the language in force at `position`: the singular form for exactly 1, else the
// plural one (German and English agree on that rule); "%1" in the chosen form stands for the number, e.g.
// trCount(w, n, "%1 Änderung prüfen", "%1 Änderungen prüfen", "Review %1 change", "Review %1 changes").
QString trCount(const QWidget* position, long long count, const char* germanOne, const char* germanMany,
                const char* englishOne, const char* englishMany);

} // namespace pw::ui
