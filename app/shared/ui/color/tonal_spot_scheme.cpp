/*
 * Turns a seed colour into six tonal palettes and maps named colour roles onto tones of them.
 * fromSeed reads the seed's HCT hue and gives each palette that hue, or a hue derived from it,
 * with a chroma of its own. roles then looks up a fixed tone for each role in the chosen mode and
 * asks the matching palette for it. The palettes hold only hue and chroma, so every colour is
 * solved again on each roles call rather than stored.
 */
#include "shared/ui/color/tonal_spot_scheme.h"

#include "shared/ui/color/hct.h"

namespace pw::color {

TonalSpotScheme TonalSpotScheme::fromSeed(Argb seed)
{
    const Hct source = Hct::fromArgb(seed);
    // Palettes in declaration order: primary (chroma 36), secondary (16), tertiary (24, hue turned
    // by 60 degrees), neutral (6), neutralVariant (8) and error. Error ignores the seed and always
    // uses hue 25 at chroma 84. The hue plus 60 can pass 360, which is why it goes through
    // sanitizeDegrees.
    return {{source.hue, 36.0},
            {source.hue, 16.0},
            {sanitizeDegrees(source.hue + 60.0), 24.0},
            {source.hue, 6.0},
            {source.hue, 8.0},
            {25.0, 84.0}};
}

std::map<std::string, Argb> TonalSpotScheme::roles(bool dark) const
{
    // The pointer to member lets one static row name a palette, which is then read from whichever
    // scheme roles is called on.
    struct Role {
        const char* name;
        const TonalPalette TonalSpotScheme::*palette;
        double light;
        double dark;
    };
    // Built once, on the first call. Each row gives the light tone, then the dark one: primary is
    // tone 40 in light mode and 80 in dark mode, and onPrimary is 100 and 20. Shadow and scrim are
    // tone 0 in both modes.
    static const Role table[] = {
        {"primary", &TonalSpotScheme::primary, 40, 80},
        {"onPrimary", &TonalSpotScheme::primary, 100, 20},
        {"primaryContainer", &TonalSpotScheme::primary, 90, 30},
        {"onPrimaryContainer", &TonalSpotScheme::primary, 30, 90},
        {"secondary", &TonalSpotScheme::secondary, 40, 80},
        {"onSecondary", &TonalSpotScheme::secondary, 100, 20},
        {"secondaryContainer", &TonalSpotScheme::secondary, 90, 30},
        {"onSecondaryContainer", &TonalSpotScheme::secondary, 30, 90},
        {"tertiary", &TonalSpotScheme::tertiary, 40, 80},
        {"onTertiary", &TonalSpotScheme::tertiary, 100, 20},
        {"tertiaryContainer", &TonalSpotScheme::tertiary, 90, 30},
        {"onTertiaryContainer", &TonalSpotScheme::tertiary, 30, 90},
        {"error", &TonalSpotScheme::error, 40, 80},
        {"onError", &TonalSpotScheme::error, 100, 20},
        {"errorContainer", &TonalSpotScheme::error, 90, 30},
        {"onErrorContainer", &TonalSpotScheme::error, 30, 90},
        {"surface", &TonalSpotScheme::neutral, 98, 6},
        {"onSurface", &TonalSpotScheme::neutral, 10, 90},
        {"onSurfaceVariant", &TonalSpotScheme::neutralVariant, 30, 80},
        {"outline", &TonalSpotScheme::neutralVariant, 50, 60},
        {"outlineVariant", &TonalSpotScheme::neutralVariant, 80, 30},
        {"surfaceContainerLowest", &TonalSpotScheme::neutral, 100, 4},
        {"surfaceContainerLow", &TonalSpotScheme::neutral, 96, 10},
        {"surfaceContainer", &TonalSpotScheme::neutral, 94, 12},
        {"surfaceContainerHigh", &TonalSpotScheme::neutral, 92, 17},
        {"surfaceContainerHighest", &TonalSpotScheme::neutral, 90, 22},
        {"inverseSurface", &TonalSpotScheme::neutral, 20, 90},
        {"inverseOnSurface", &TonalSpotScheme::neutral, 95, 20},
        {"inversePrimary", &TonalSpotScheme::primary, 80, 40},
        {"shadow", &TonalSpotScheme::neutral, 0, 0},
        {"scrim", &TonalSpotScheme::neutral, 0, 0},
    };
    std::map<std::string, Argb> out;
    // Every name in the table is distinct, so the map gets exactly one entry per row, 31 in all.
    for (const auto& role : table)
        out[role.name] = (this->*role.palette).tone(dark ? role.dark : role.light);
    return out;
}

} // namespace pw::color
