/*
 * Conversions between 8-bit sRGB channels, linear light on a 0 to 100 scale and L*, plus small
 * angle and sign helpers for the colour code.
 */
#include "shared/ui/color/color_math.h"

#include <algorithm>
#include <cmath>

namespace pw::color {

namespace {

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    // Cube root above the threshold, the straight segment below it.
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvf(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

} // namespace

double linearized(int channel)
{
    const double normalized = channel / 255.0;
    // For example, 255 maps to 100 and 0 to 0; small values take the linear segment.
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0 : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double delinearized =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return delinearized * 255.0;
}

int delinearized(double linear)
{
    // Rounded and clamped to 0 to 255, since linear inputs may fall outside 0 to 100.
    return std::clamp(static_cast<int>(std::round(trueDelinearized(linear))), 0, 255);
}

// Y 100 gives L* 100; Y 0 gives (16 / 116) · 116 - 16 = 0.
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarFromArgb(Argb argb)
{
    const double y = 0.2126 * linearized(red(argb)) + 0.7152 * linearized(green(argb)) + 0.0722 * linearized(blue(argb));
    return lstarFromY(y);
}

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

Argb argbFromLstar(double lstar)
{
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

Argb argbFromLinrgb(const Vec3& linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    // fmod keeps the sign, so -30 becomes 330, and 725 becomes 5.
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double signum(double x) { return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0; }

} // namespace pw::color
