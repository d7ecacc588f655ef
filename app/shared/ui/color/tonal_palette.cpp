#include "shared/ui/color/tonal_palette.h"

#include "shared/ui/color/hct.h"

#include <cmath>

namespace pw::color {

namespace {

bool isYellow(double hue) { return hue >= 105.0 && hue < 125.0; }

Argb average(Argb a, Argb b)
{
    const auto mid = [](int x, int y) { return static_cast<int>(std::round((x + y) / 2.0)); };
    return argbFromRgb(mid(red(a), red(b)), mid(green(a), green(b)), mid(blue(a), blue(b)));
}

} // namespace

Argb TonalPalette::tone(double t) const
{
    // Tone 99 of a yellow hue comes out greenish; halfway between 98 and white reads as the yellow it should be.
    if (t == 99.0 && isYellow(hue))
        return average(tone(98.0), tone(100.0));
    return solveToArgb(hue, chroma, t);
}

} // namespace pw::color
