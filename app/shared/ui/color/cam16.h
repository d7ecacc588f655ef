#pragma once

#include "shared/ui/color/color_math.h"

namespace pw::color {

// CAM16 under the standard viewing conditions: D65, 200/π · Y(L*=50) / 100 adapting luminance, a background of
// L* 50, average surround.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    Vec3 rgbD;

    static const ViewingConditions& standard();
};

struct Cam16 {
    double hue;
    double chroma;
    double j;

    static Cam16 fromArgb(Argb argb);
};

} // namespace pw::color
