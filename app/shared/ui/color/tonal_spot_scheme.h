#pragma once

#include "shared/ui/color/tonal_palette.h"

#include <map>
#include <string>

namespace pw::color {

// The Material 3 "tonal spot" scheme of a seed colour at standard contrast: the palettes and the colour of each
// role in light or dark mode.
struct TonalSpotScheme {
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;

    static TonalSpotScheme fromSeed(Argb seed);
    // Roles by name ("primary", "onPrimary", "surfaceContainerLow", …).
    std::map<std::string, Argb> roles(bool dark) const;
};

} // namespace pw::color
