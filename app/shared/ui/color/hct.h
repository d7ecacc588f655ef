#pragma once

#include "shared/ui/color/color_math.h"

namespace pw::color {

// Hue, chroma and tone: CAM16 hue and chroma with L* as tone. A requested combination outside the sRGB gamut
// yields the colour of that hue and tone with the most chroma that exists.
struct Hct {
    double hue;
    double chroma;
    double tone;
    Argb argb;

    static Hct fromArgb(Argb argb);
    static Hct from(double hue, double chroma, double tone);
};

Argb solveToArgb(double hue, double chroma, double tone);

} // namespace pw::color
