/*
 * Builds the app's colour roles for light and dark from one seed colour, with three surface roles
 * replaced, and caches both. applyTheme marks a root with its brightness, installs or updates a
 * shared style, then sets the style sheet, palette and a 14-pixel body font. brightnessAt reads
 * the mark from the nearest marked ancestor, so widgets that paint themselves pick matching
 * colours. inheritTheme lets a separate window below a themed root take that root's palette, font
 * and locale.
 */
#include "shared/ui/theme.h"

#include "shared/ui/color/tonal_spot_scheme.h"
#include "shared/ui/theme_style.h"
#include "shared/ui/theme_style_sheet.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <array>

namespace pw::ui {

namespace {

// The seed for the tonal-spot scheme.
constexpr color::Argb seed = 0xFF2E644E;
constexpr const char* brightnessProperty = "pwThemeBrightness";
constexpr const char* styleProperty = "pwThemeStyle";

// A fixed colour for one role in light and in dark, replacing the one the scheme computed.
struct Override {
    QColor ThemeColors::*role;
    QRgb light;
    QRgb dark;
};

constexpr Override surfaces[] = {
    {&ThemeColors::surface, 0xFFFAF9F5, 0xFF191F1B},
    {&ThemeColors::surfaceContainerLowest, 0xFFFFFEFB, 0xFF121813},
    {&ThemeColors::surfaceContainerLow, 0xFFEFF1E9, 0xFF202923},
};

ThemeColors build(Brightness brightness)
{
    // Selects the scheme's dark roles and the dark value of each override.
    const bool dark = brightness == Brightness::dark;
    const auto roles = color::TonalSpotScheme::fromSeed(seed).roles(dark);
    const auto role = [&roles](const char* name) { return QColor::fromRgba(roles.at(name)); };
    ThemeColors c{
        role("primary"), role("onPrimary"), role("primaryContainer"), role("onPrimaryContainer"),
        role("secondary"), role("onSecondary"), role("secondaryContainer"), role("onSecondaryContainer"),
        role("tertiary"), role("onTertiary"), role("tertiaryContainer"), role("onTertiaryContainer"),
        role("error"), role("onError"), role("errorContainer"), role("onErrorContainer"),
        role("surface"), role("onSurface"), role("onSurfaceVariant"),
        role("surfaceContainerLowest"), role("surfaceContainerLow"), role("surfaceContainer"),
        role("surfaceContainerHigh"), role("surfaceContainerHighest"),
        role("outline"), role("outlineVariant"),
        role("inverseSurface"), role("inverseOnSurface"), role("inversePrimary"),
        role("scrim"),
    };
    // The overrides are applied after the scheme, so they win for these three surfaces.
    for (const Override& o : surfaces)
        c.*o.role = QColor::fromRgba(dark ? o.dark : o.light);
    return c;
}

QColor faded(QColor color, float opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// Maps the colour roles onto QPalette roles, with the Disabled group's text and highlight derived
// from onSurface.
QPalette palette(const ThemeColors& c)
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor& color) { p.setColor(role, color); };
    set(QPalette::Window, c.surface);
    set(QPalette::WindowText, c.onSurface);
    set(QPalette::Base, c.surfaceContainerLowest);
    set(QPalette::AlternateBase, c.surfaceContainerLow);
    set(QPalette::Text, c.onSurface);
    set(QPalette::Button, c.surfaceContainerLow);
    set(QPalette::ButtonText, c.onSurface);
    set(QPalette::BrightText, c.onError);
    set(QPalette::Highlight, c.primary);
    set(QPalette::HighlightedText, c.onPrimary);
    set(QPalette::Link, c.primary);
    set(QPalette::LinkVisited, c.primary);
    set(QPalette::PlaceholderText, c.onSurfaceVariant);
    set(QPalette::ToolTipBase, c.inverseSurface);
    set(QPalette::ToolTipText, c.inverseOnSurface);
    set(QPalette::Light, c.surfaceContainerLowest);
    set(QPalette::Midlight, c.surfaceContainerHigh);
    set(QPalette::Mid, c.outlineVariant);
    set(QPalette::Dark, c.outline);
    set(QPalette::Shadow, c.scrim);
    // Disabled text is onSurface at 38 % opacity, and the disabled highlight below is onSurface at
    // 12 %.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, faded(c.onSurface, 0.38f));
    p.setColor(QPalette::Disabled, QPalette::Highlight, faded(c.onSurface, 0.12f));
    return p;
}

} // namespace

Brightness systemBrightness()
{
    // Lightness runs from 0 to 255: a window colour of lightness 40 gives dark, and 230 gives
    // light.
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

ThemeColors themeColors(Brightness brightness)
{
    // Both schemes are computed once: widgets ask for them while painting.
    static const std::array<ThemeColors, 2> schemes{build(Brightness::light), build(Brightness::dark)};
    // Index 0 holds light and index 1 holds dark, the same order as the initialiser.
    return schemes[brightness == Brightness::dark ? 1 : 0];
}

void applyTheme(QWidget* root, Brightness brightness)
{
    const ThemeColors colors = themeColors(brightness);
    // A style sheet stops palette and font propagation unless the application lets them pass; the theme needs both.
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    // Stored as an int so brightnessAt can read it back from any descendant.
    root->setProperty(brightnessProperty, static_cast<int>(brightness));
    // Makes the root fill its background from the palette's Window colour.
    root->setAutoFillBackground(true);
    // Below a widget's style sheet lies that widget's style, shared by everything under it.
    if (auto* style = qobject_cast<ThemeStyle*>(root->property(styleProperty).value<QObject*>())) {
        style->setColors(colors);
    } else {
        style = new ThemeStyle(colors, root);
        root->setProperty(styleProperty, QVariant::fromValue<QObject*>(style));
        root->setStyle(style);
    }
    // The sheet goes first: re-polishing puts back the palette the previous polish saw.
    root->setStyleSheet(themeStyleSheet(colors));
    root->setPalette(palette(colors));

    QFont body = root->font();
    // Only the pixel size changes; the family and other attributes come from the root's current
    // font.
    body.setPixelSize(14);
    root->setFont(body);
}

void inheritTheme(QWidget* window)
{
    // Lets this window take palette and font from its parent, which Qt does not do for windows by
    // default.
    window->setAttribute(Qt::WA_WindowPropagation);
    // Empty values resolve anew against the parent, which the attribute now admits.
    window->setPalette(QPalette());
    window->setFont(QFont());
    window->unsetLocale();
}

Brightness brightnessAt(const QWidget* position)
{
    // Walks up the parents until one carries the mark; with none marked, the system's brightness
    // is used.
    for (const QWidget* w = position; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property(brightnessProperty);
        if (value.isValid())
            return static_cast<Brightness>(value.toInt());
    }
    return systemBrightness();
}

} // namespace pw::ui
