#pragma once

#include "shared/ui/color/color_math.h"

namespace pw::color {

// All tones of one hue and chroma.
struct TonalPalette {
    double hue;
    double chroma;
    Argb tone(double t) const;
};

} // namespace pw::color
