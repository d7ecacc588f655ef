/*
 * Checks routing and appearance as pure mappings: routeOf splits a location into a section, a list
 * id and a quick-add token, and locationOf writes a route back in normal form, so unknown or
 * malformed locations end at "/". Router is driven through go and counted through its changed
 * signal, which must fire only when the location differs. appearanceOf turns the preferences JSON
 * into a brightness and a locale, falling back to the system brightness and the given locale when
 * a value is missing, "system", unknown or of the wrong type.
 */
#include "main/appearance.h"
#include "main/router.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pw;

TEST(Routes, LocationsMapToSectionsListsAndQuickAddTokens)
{
    // The normal column is what locationOf gives for the parsed route, so it shows how each
    // location is normalised.
    struct Case {
        const char* location;
        Section section;
        const char* listId;
        const char* token;
        const char* normal;
    };
    const Case cases[] = {
        {"/", Section::lists, "", "", "/"},
        {"/archive", Section::archive, "", "", "/archive"},
        {"/trash", Section::trash, "", "", "/trash"},
        {"/settings", Section::settings, "", "", "/settings"},
        {"/list/abc", Section::lists, "abc", "", "/list/abc"},
        {"/list/abc?quickAdd=3", Section::lists, "abc", "3", "/list/abc?quickAdd=3"},
        {"/list/abc?quickAdd=a%20b", Section::lists, "abc", "a b", "/list/abc?quickAdd=a%20b"},
        {"/?quickAdd=3", Section::lists, "", "", "/"},  // a token only counts on the list route
        {"/lists", Section::lists, "", "", "/"},        // the lists section is the start location
        {"/list/", Section::lists, "", "", "/"},
        {"/list/a/b", Section::lists, "", "", "/"},
        {"/unknown", Section::lists, "", "", "/"},
        {"https://evil.example/trash", Section::lists, "", "", "/"},
    };
    for (const Case& c : cases) {
        const Route route = routeOf(QString::fromUtf8(c.location));
        EXPECT_EQ(route.section, c.section) << c.location;
        EXPECT_EQ(route.listId, QString::fromUtf8(c.listId)) << c.location;
        EXPECT_EQ(route.quickAddToken, QString::fromUtf8(c.token)) << c.location;
        // Parsing then writing back: "a%20b" yields the token "a b", which is written out encoded
        // again, while each rejected location yields the lists section with no id or token and
        // writes as "/".
        EXPECT_EQ(locationOf(route), QString::fromUtf8(c.normal)) << c.location;
    }
}

TEST(Routes, EachNewQuickAddTokenIsANewLocationButTheSameOneIsNot)
{
    Router router;
    QSignalSpy changes(&router, &Router::changed);
    router.go(QStringLiteral("/list/abc?quickAdd=3"));
    router.go(QStringLiteral("/list/abc?quickAdd=3"));
    router.go(QStringLiteral("/list/abc?quickAdd=4"));
    router.go(QStringLiteral("/"));
    router.go(QStringLiteral("/"));
    // Five calls, three changes: the first visit, the new token 4 and the move to "/" each change
    // the location, while each repeat of the current location is ignored.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(router.location(), QStringLiteral("/"));
}

TEST(Appearance, ThemeAndLanguageComeFromThePreferencesElseFromTheSystem)
{
    struct Case {
        const char* preferences;
        ui::Brightness system;
        ui::Brightness brightness;
        QLocale::Language language;
    };
    // The locale to fall back on; every case with no usable language expects French from it.
    const QLocale french(QLocale::French, QLocale::France);
    const Case cases[] = {
        {"{}", ui::Brightness::dark, ui::Brightness::dark, QLocale::French},
        {R"({"theme":"dark","language":"de"})", ui::Brightness::light, ui::Brightness::dark, QLocale::German},
        {R"({"theme":"light","language":"en"})", ui::Brightness::dark, ui::Brightness::light, QLocale::English},
        {R"({"theme":"system","language":"system"})", ui::Brightness::dark, ui::Brightness::dark, QLocale::French},
        {R"({"theme":"sepia","language":"fr"})", ui::Brightness::light, ui::Brightness::light, QLocale::French},
        {R"({"theme":1,"language":null})", ui::Brightness::light, ui::Brightness::light, QLocale::French},
    };
    for (const Case& c : cases) {
        const Appearance appearance = appearanceOf(Json::parse(c.preferences), c.system, french);
        EXPECT_EQ(appearance.brightness, c.brightness) << c.preferences;
        EXPECT_EQ(appearance.locale.language(), c.language) << c.preferences;
    }
}
