/*
 * Resolves theme and language from the preferences. It starts from the system's values and
 * replaces each only when the preference holds a recognised string.
 */
#include "main/appearance.h"

namespace pw {

namespace {

std::string textOf(const Json& preferences, const char* key)
{
    const auto found = preferences.find(key);
    // A missing or non-string entry reads as empty, which matches no case below and so keeps the
    // system value.
    return found != preferences.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

Appearance appearanceOf(const Json& preferences, ui::Brightness systemBrightness, const QLocale& systemLocale)
{
    Appearance appearance{systemBrightness, systemLocale};
    const std::string theme = textOf(preferences, "theme");
    if (theme == "light")
        appearance.brightness = ui::Brightness::light;
    else if (theme == "dark")
        appearance.brightness = ui::Brightness::dark;
    const std::string language = textOf(preferences, "language");
    // The locales are fixed: "de" means German as used in Germany, and "en" means US English.
    if (language == "de")
        appearance.locale = QLocale(QLocale::German, QLocale::Germany);
    else if (language == "en")
        appearance.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return appearance;
}

} // namespace pw
