/*
 * Converts an sRGB colour to CAM16 hue, chroma and lightness J under one fixed set of viewing
 * conditions, which `make` derives once and `standard` caches for every conversion.
 */
#include "shared/ui/color/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pw::color {

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

ViewingConditions make()
{
    const Vec3& w = whitePointD65;
    const double adaptingLuminance = 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const double rW = w[0] * 0.401288 + w[1] * 0.650173 + w[2] * -0.051461;
    const double gW = w[0] * -0.250268 + w[1] * 1.204414 + w[2] * 0.045854;
    const double bW = w[0] * -0.002079 + w[1] * 0.048952 + w[2] * 0.953127;
    // A surround of 2 gives f = 1.0, so `c` becomes lerp(0.59, 0.69, 1.0) = 0.69.
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    // Per-channel gains that carry the white point's cone responses toward 100, weighted by the
    // degree of adaptation `d`.
    const Vec3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    // The luminance-level adaptation factor `fl`, used by every response compression below.
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / w[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const Vec3 factors{std::pow(fl * rgbD[0] * rW / 100.0, 0.42), std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                       std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
    const Vec3 rgbA{400.0 * factors[0] / (factors[0] + 27.13), 400.0 * factors[1] / (factors[1] + 27.13),
                    400.0 * factors[2] / (factors[2] + 27.13)};
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    // The values are positional: `ncb` gets the same value as `nbb`, `nc` gets `f`, and `fLRoot`
    // is the fourth root of `fl`.
    return {n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
}

} // namespace

const ViewingConditions& ViewingConditions::standard()
{
    // A function-local static is built on the first call and then shared; C++ makes its
    // initialisation thread-safe.
    static const ViewingConditions conditions = make();
    return conditions;
}

Cam16 Cam16::fromArgb(Argb argb)
{
    const ViewingConditions& vc = ViewingConditions::standard();
    const double redL = linearized(red(argb));
    const double greenL = linearized(green(argb));
    const double blueL = linearized(blue(argb));
    // Linear RGB (0 to 100) to XYZ; the `y` row is relative luminance.
    const double x = 0.41233895 * redL + 0.35762064 * greenL + 0.18051042 * blueL;
    const double y = 0.2126 * redL + 0.7152 * greenL + 0.0722 * blueL;
    const double z = 0.01932141 * redL + 0.11916382 * greenL + 0.95034478 * blueL;

    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;
    // Compression works on magnitudes and the sign is restored below, so negative cone responses
    // stay defined.
    const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
    const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
    const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
    const double rA = signum(rD) * 400.0 * rAF / (rAF + 27.13);
    const double gA = signum(gD) * 400.0 * gAF / (gAF + 27.13);
    const double bA = signum(bD) * 400.0 * bAF / (bAF + 27.13);

    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = std::atan2(b, a) * 180.0 / std::numbers::pi;
    // Wraps the angle into [0, 360); for example, atan2 at -90 degrees becomes 270.
    const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees;
    const double ac = p2 * vc.nbb;
    // Lightness is relative to white: a colour whose achromatic response equals `aw` gets J = 100.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // Hues below 20.14 are moved up by 360 before the eccentricity term is computed.
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    // Black traces to zero everywhere: a = b = 0 gives hue 0, ac = 0 gives J 0, and t = 0 gives
    // chroma 0.
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

} // namespace pw::color
