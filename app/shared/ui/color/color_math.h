#pragma once

#include <array>
#include <cstdint>

namespace pw::color {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;

constexpr Argb argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<Argb>(r & 255) << 16) | (static_cast<Argb>(g & 255) << 8)
        | static_cast<Argb>(b & 255);
}
constexpr int red(Argb argb) { return static_cast<int>((argb >> 16) & 255); }
constexpr int green(Argb argb) { return static_cast<int>((argb >> 8) & 255); }
constexpr int blue(Argb argb) { return static_cast<int>(argb & 255); }

// sRGB channel (0–255) to linear light (0–100), and back (rounded and clamped).
double linearized(int channel);
int delinearized(double linear);
// The same transfer without rounding, on the 0–255 scale.
double trueDelinearized(double linear);

double lstarFromArgb(Argb argb);
double lstarFromY(double y);
double yFromLstar(double lstar);
Argb argbFromLstar(double lstar);
Argb argbFromLinrgb(const Vec3& linrgb);

double sanitizeDegrees(double degrees);
double signum(double x);

constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

} // namespace pw::color
