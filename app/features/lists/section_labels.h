#pragma once

#include "core/model/section.h"

#include <QString>

class QWidget;

namespace pw {

// "/" for `lists`, "/" + the section's name otherwise.
QString sectionRoute(Section section);
// The section's title in the language in force at `position`.
QString sectionTitle(const QWidget* position, Section section);
// The Material Symbol of the section.
QString sectionIcon(Section section);

} // namespace pw
