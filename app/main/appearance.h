#pragma once

#include "core/common/json.h"
#include "shared/ui/theme.h"

#include <QLocale>

namespace pw {

// The theme and language the window follows: the open account's "theme" and "language" preferences, the system's
// where they are absent or "system" (or unknown).
struct Appearance {
    ui::Brightness brightness;
    QLocale locale;
};

Appearance appearanceOf(const Json& preferences, ui::Brightness systemBrightness, const QLocale& systemLocale);

} // namespace pw
