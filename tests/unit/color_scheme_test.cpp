/*
 * Compares the colour code with a stored reference file. For each seed colour it checks the seed's
 * hue, chroma and tone within 1e-6, each palette's hue and listed tones, and the light and dark
 * role colours wherever the file has them. Colours are compared as lowercase #rrggbb text, so
 * alpha plays no part. A second test checks that asking for more chroma than a hue and tone allow
 * returns a smaller chroma near the requested hue and tone. It also checks that tones 0 and 100
 * give opaque black and white.
 */
#include "shared/ui/color/hct.h"
#include "shared/ui/color/tonal_spot_scheme.h"

#include "core/common/json.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

using namespace pw::color;

namespace {

pw::Json reference()
{
    QFile file(QStringLiteral(PEMBERWICK_TEST_DATA_DIR "/theme-reference.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("theme-reference.json is missing");
    return pw::parseJson(file.readAll().toStdString());
}

// Skips the leading '#', parses the hex digits and forces alpha to opaque, because the reference
// keys carry no alpha.
Argb parseHex(const std::string& hex) { return 0xFF000000u | static_cast<Argb>(std::stoul(hex.substr(1), nullptr, 16)); }

std::string hexOf(Argb argb)
{
    char text[8];
    // Masks off alpha and zero-pads to six lowercase digits to match the reference strings. The
    // buffer fits '#', six digits and the terminator.
    std::snprintf(text, sizeof text, "#%06x", argb & 0xFFFFFFu);
    return text;
}

} // namespace

// Every seed's HCT, every tone of every palette and every role, light and dark, as the reference computed them.
TEST(TonalSpotScheme, MatchesTheReferenceColours)
{
    const pw::Json seeds = reference()["seeds"];
    ASSERT_FALSE(seeds.empty());
    for (const auto& [seedText, expected] : seeds.items()) {
        const Argb seed = parseHex(seedText);
        const Hct hct = Hct::fromArgb(seed);
        EXPECT_NEAR(hct.hue, expected["seedHct"]["hue"].get<double>(), 1e-6) << seedText;
        EXPECT_NEAR(hct.chroma, expected["seedHct"]["chroma"].get<double>(), 1e-6) << seedText;
        EXPECT_NEAR(hct.tone, expected["seedHct"]["tone"].get<double>(), 1e-6) << seedText;

        const TonalSpotScheme scheme = TonalSpotScheme::fromSeed(seed);
        // Maps the reference's palette names to members. A name in the file with no palette here
        // fails the assert below instead of throwing from at().
        const std::map<std::string, const TonalPalette*> palettes = {
            {"primary", &scheme.primary}, {"secondary", &scheme.secondary}, {"tertiary", &scheme.tertiary},
            {"neutral", &scheme.neutral}, {"neutralVariant", &scheme.neutralVariant}, {"error", &scheme.error}};
        for (const auto& [name, palette] : expected["palettes"].items()) {
            ASSERT_TRUE(palettes.contains(name)) << name;
            EXPECT_NEAR(palettes.at(name)->hue, palette["hue"].get<double>(), 1e-6) << seedText << " " << name;
            // Tone keys are JSON object keys and therefore text, so stod turns them back into
            // numbers.
            for (const auto& [tone, color] : palette["tones"].items())
                EXPECT_EQ(hexOf(palettes.at(name)->tone(std::stod(tone))), color.get<std::string>())
                    << seedText << " " << name << " tone " << tone;
        }
        for (const char* mode : {"light", "dark"}) {
            // A seed without a light or dark section skips that mode.
            if (!expected.contains(mode))
                continue;
            const auto roles = scheme.roles(std::string(mode) == "dark");
            for (const auto& [role, color] : expected[mode].items())
                EXPECT_EQ(hexOf(roles.at(role)), color.get<std::string>()) << seedText << " " << mode << " " << role;
        }
    }
}

TEST(Hct, ImpossibleChromaGivesTheMostColourfulColourOfThatHueAndTone)
{
    // The tolerances are loose because the result is the nearest reachable colour, not the
    // requested one.
    const Hct vivid = Hct::from(120.0, 200.0, 50.0);
    EXPECT_NEAR(vivid.tone, 50.0, 0.5);
    EXPECT_NEAR(vivid.hue, 120.0, 2.0);
    EXPECT_LT(vivid.chroma, 200.0);
    EXPECT_EQ(Hct::from(0, 0, 0).argb, 0xFF000000u);
    EXPECT_EQ(Hct::from(0, 0, 100).argb, 0xFFFFFFFFu);
}
