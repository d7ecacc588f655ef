#pragma once

#include <QString>

class QWidget;

namespace pw::ui {

// The German text when the locale in force at `position` is German, else the English one. Call it as `ui::tr`:
// inside a QObject an unqualified `tr` finds QObject::tr.
QString tr(const QWidget* position, const char* german, const char* english);

} // namespace pw::ui
