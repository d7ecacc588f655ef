#pragma once

#include <QColor>

class QWidget;

namespace pw::ui {

enum class Brightness { light, dark };

// The system's preference, read from the application palette (which the app never changes).
Brightness systemBrightness();

// The Material 3 colour roles of the app: the tonal-spot scheme of the brand's seed with its own surfaces.
struct ThemeColors {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, inverseOnSurface, inversePrimary;
    QColor scrim;
};

ThemeColors themeColors(Brightness brightness);

// Gives `root` and everything below it the theme's palette, body font (14 px), style and style sheet (windows below
// it too, once they call inheritTheme); a second call with the other brightness switches at once. Lets palettes and
// fonts pass through style sheets application-wide (Qt::AA_UseStyleSheetPropagationInWidgetStyles).
// The roles the style sheet understands, as the dynamic property "role" (set before the widget is shown; a later
// change needs style()->polish):
//   QFrame with property role = "card": flat card, corner radius 15, low surface container.
//   QLabel role = "headline" | "title" | "muted" (supporting text) | "error" | "badge" |
//   "groupTitle" (the title of a group of rows).
//   QFrame role = "divider": a vertical hairline. A widget with WA_StyledBackground: role = "pane" | "sidebar".
//   QPushButton: a text button; role = "filled" (primary, radius 11) | "tonal" | "outlined" | "fab" (floating
//   action button, primary) | "listRow" (full-width row of a list, see ListRow; property selected = true
//   highlights it).
//   QToolButton role = "icon": round 40 px icon button.
//   Text fields, combo boxes, menus, tool tips, scroll bars and progress bars need no role.
void applyTheme(QWidget* root, Brightness brightness);

// Lets a window parented below a themed root (a dialog) take the theme's palette and font and the language in
// force there; Qt passes them to a window only when the window asks for it.
void inheritTheme(QWidget* window);

// The brightness `applyTheme` gave the nearest themed ancestor of `position` (or the system's when none):
// the colours a widget paints with itself.
Brightness brightnessAt(const QWidget* position);

} // namespace pw::ui
