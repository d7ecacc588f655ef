/*
 * Builds the app's single style sheet by replacing colour tokens. The sheet text names each colour
 * as @name@. themeStyleSheet pairs each name with a colour taken from ThemeColors or derived from
 * it. withOpacity gives translucent layers for controls whose background is transparent. over
 * gives opaque blends for filled controls, where a translucent layer would show the fill through.
 * Each token is then replaced with an #AARRGGBB string. Rules target widgets through the role,
 * tone, selected and style dynamic properties and a few object names, so a widget opts in by
 * setting those properties.
 */
#include "shared/ui/theme_style_sheet.h"

#include "shared/ui/theme.h"

#include <utility>
#include <vector>

namespace pw::ui {

namespace {

// Material 3 proportions: 40 px controls, 48 px fields and rows, state layers of 8 % (hover) and 12 % (pressed).
// Keyboard focus is a ring the base style draws (ThemeStyle), so a click leaves no mark; icon buttons draw their
// own in the focus colour of the text fields, which a click never gives them (their focus policy is Tab only). Text colours are the sheet's,
// never left to palette inheritance: a widget polished before it had its final parent keeps the palette it saw then.
constexpr const char* sheet = R"(
QLabel, QCheckBox, QRadioButton, QToolButton { color: @onSurface@; }
QLabel#transientMessage { color: @inverseOnSurface@; }
QFrame[role="card"] { background: @surfaceContainerLow@; border: none; border-radius: 15px; }
QDialog { background: @surfaceContainerHigh@; }

QLabel[role="headline"] { font-size: 28px; color: @onSurface@; }
QLabel[role="title"] { font-size: 22px; color: @onSurface@; }
QLabel[role="muted"] { color: @onSurfaceVariant@; }
QLabel[role="error"] { color: @error@; }

QPushButton {
    background: transparent; color: @primary@; border: none; border-radius: 11px;
    padding: 0 12px; min-height: 40px; font-weight: 600;
}
QPushButton:hover { background: @primary8@; }
QPushButton:pressed { background: @primary12@; }
QPushButton:disabled { background: transparent; color: @onSurface38@; }

QPushButton[role="filled"] { background: @primary@; color: @onPrimary@; padding: 0 24px; }
QPushButton[role="filled"]:hover { background: @primaryHover@; }
QPushButton[role="filled"]:pressed { background: @primaryPressed@; }
QPushButton[role="filled"]:disabled, QPushButton[role="tonal"]:disabled, QPushButton[role="fab"]:disabled {
    background: @onSurface12@; color: @onSurface38@;
}

QPushButton[role="tonal"] { background: @secondaryContainer@; color: @onSecondaryContainer@; padding: 0 24px; }
QPushButton[role="tonal"]:hover { background: @secondaryContainerHover@; }
QPushButton[role="tonal"]:pressed { background: @secondaryContainerPressed@; }

QPushButton[role="outlined"] { border: 1px solid @outline@; padding: 0 23px; min-height: 38px; }
QPushButton[role="outlined"]:disabled { border-color: @onSurface12@; }

QPushButton[role="fab"] {
    background: @primary@; color: @onPrimary@; border-radius: 16px;
    padding: 0 20px; min-height: 56px; min-width: 16px;
}
QPushButton[role="fab"]:hover { background: @primaryHover@; }
QPushButton[role="fab"]:pressed { background: @primaryPressed@; }

QPushButton[role="listRow"] {
    background: transparent; color: @onSurface@; border-radius: 0; padding: 0; min-height: 48px;
    text-align: left; font-weight: normal;
}
QPushButton[role="listRow"]:hover { background: @onSurface8@; }
QPushButton[role="listRow"]:pressed { background: @onSurface12@; }

QPushButton[role="listRow"][selected="true"] {
    background: @secondaryContainer@; color: @onSecondaryContainer@;
}
QPushButton[role="listRow"][style="pill"] { border-radius: 24px; }
QPushButton[tone="destructive"], QPushButton[tone="destructive"] QLabel { color: @error@; }
QPushButton[tone="destructive"]:hover { background: @error8@; }
QPushButton[tone="destructive"]:pressed { background: @error12@; }
QPushButton[role="filled"][tone="destructive"] { background: @error@; color: @onError@; }
QPushButton[role="filled"][tone="destructive"]:hover { background: @errorHover@; }
QPushButton[role="filled"][tone="destructive"]:pressed { background: @errorPressed@; }
QPushButton[role="filled"][tone="destructive"]:disabled { background: @onSurface12@; color: @onSurface38@; }
QLabel[role="badge"] {
    background: @error@; color: @onError@; border-radius: 8px; padding: 0 5px; font-size: 11px; font-weight: 600;
    min-height: 16px; max-height: 16px;
}
QLabel[role="chip"] {
    background: @secondaryContainer@; color: @onSecondaryContainer@; border-radius: 8px; padding: 6px 10px;
}
QLabel[role="groupTitle"] { color: @primary@; font-weight: 600; padding: 16px 12px 4px 12px; }
QFrame[role="divider"] { background: @outlineVariant@; border: none; min-width: 1px; max-width: 1px; }
QWidget[role="pane"] { background: @surface@; }
QWidget[role="sidebar"] { background: @surfaceContainerLow@; }

QToolButton[role="icon"] {
    background: transparent; border: 2px solid transparent; border-radius: 20px; min-width: 36px; min-height: 36px;
}
QToolButton[role="icon"]:focus { border-color: @primary@; }
QToolButton[role="icon"]:hover { background: @onSurface8@; }
QToolButton[role="icon"]:pressed { background: @onSurface12@; }

QLineEdit, QPlainTextEdit, QTextEdit {
    background: @surfaceContainerLowest@; color: @onSurface@;
    border: 1px solid @outline@; border-radius: 12px;
    selection-background-color: @primary@; selection-color: @onPrimary@;
}
QLineEdit { padding: 0 15px; min-height: 46px; }
QPlainTextEdit, QTextEdit { padding: 8px 7px; }
QLineEdit:hover, QPlainTextEdit:hover, QTextEdit:hover {
    border-color: @onSurface@;
}
QLineEdit:focus { border: 2px solid @primary@; padding: 0 14px; }
QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid @primary@; padding: 7px 6px; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled {
    color: @onSurface38@; border-color: @onSurface12@;
}
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView {
    background: @surfaceContainer@; color: @onSurface@; border: none; padding: 8px 0; outline: none;
}
QComboBox QAbstractItemView::item { min-height: 40px; padding: 0 16px; border: none; }
QComboBox QAbstractItemView::item:hover { background: @onSurface8@; }
QComboBox QAbstractItemView::item:selected { background: @secondaryContainer@; color: @onSecondaryContainer@; }

QCheckBox, QRadioButton { spacing: 12px; min-height: 40px; }

QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 12px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 0; }
QScrollBar::handle { background: @outlineVariant@; border-radius: 4px; margin: 2px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @outline@; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QMenu { background: @surfaceContainer@; color: @onSurface@; border: 1px solid @outlineVariant@; padding: 8px 0; }
QMenu::item { padding: 10px 24px 10px 16px; background: transparent; }
QMenu::item:selected { background: @onSurface8@; }
QMenu::item:disabled { color: @onSurface38@; }
QMenu::separator { height: 1px; background: @outlineVariant@; margin: 8px 0; }

QToolTip {
    background: @inverseSurface@; color: @inverseOnSurface@; border: none; border-radius: 4px; padding: 4px 8px;
}

QProgressBar {
    background: @surfaceContainerHighest@; border: none; border-radius: 2px;
    min-height: 4px; max-height: 4px; text-align: center;
}
QProgressBar::chunk { background: @primary@; border-radius: 2px; }
)";

// Replaces any existing alpha; used for hover, pressed and disabled tokens that are drawn over
// whatever lies behind, such as the transparent text buttons.
QColor withOpacity(QColor color, float opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// `layer` at `opacity` over `base`, flattened: the look of a state layer on a filled control.
QColor over(const QColor& base, const QColor& layer, float opacity)
{
    // Linear mix per channel: base red 0.4, layer red 1.0 at opacity 0.08 gives 0.4 + 0.6 × 0.08 =
    // 0.448.
    const auto mix = [opacity](float b, float l) { return b + (l - b) * opacity; };
    // Both inputs' alpha is ignored and fromRgbF yields an opaque colour, so a filled button's
    // hover shade never lets the background through.
    return QColor::fromRgbF(mix(base.redF(), layer.redF()), mix(base.greenF(), layer.greenF()),
                            mix(base.blueF(), layer.blueF()));
}

} // namespace

// Each token is matched with both @ delimiters. That keeps "@primary@" from touching "@primary8@"
// or "@onPrimary@" (the match is case-sensitive), so the order of the list does not matter. A name
// the sheet uses but the list lacks stays in the output as literal @name@ text.
QString themeStyleSheet(const ThemeColors& c)
{
    // Text buttons hover with primary at 8 % over transparency. Filled, tonal and error buttons
    // hover and press with their on-colour blended 8 % or 12 % into the fill, the Material
    // state-layer amounts.
    const std::vector<std::pair<const char*, QColor>> tokens{
        {"primary", c.primary},
        {"onPrimary", c.onPrimary},
        {"primary8", withOpacity(c.primary, 0.08f)},
        {"primary12", withOpacity(c.primary, 0.12f)},
        {"primaryHover", over(c.primary, c.onPrimary, 0.08f)},
        {"primaryPressed", over(c.primary, c.onPrimary, 0.12f)},
        {"secondaryContainer", c.secondaryContainer},
        {"onSecondaryContainer", c.onSecondaryContainer},
        {"secondaryContainerHover", over(c.secondaryContainer, c.onSecondaryContainer, 0.08f)},
        {"secondaryContainerPressed", over(c.secondaryContainer, c.onSecondaryContainer, 0.12f)},
        {"error", c.error},
        {"onError", c.onError},
        {"error8", withOpacity(c.error, 0.08f)},
        {"error12", withOpacity(c.error, 0.12f)},
        {"errorHover", over(c.error, c.onError, 0.08f)},
        {"errorPressed", over(c.error, c.onError, 0.12f)},
        {"surface", c.surface},
        {"onSurface", c.onSurface},
        {"onSurface8", withOpacity(c.onSurface, 0.08f)},
        {"onSurface12", withOpacity(c.onSurface, 0.12f)},
        {"onSurface38", withOpacity(c.onSurface, 0.38f)},
        {"onSurfaceVariant", c.onSurfaceVariant},
        {"surfaceContainerLowest", c.surfaceContainerLowest},
        {"surfaceContainerLow", c.surfaceContainerLow},
        {"surfaceContainer", c.surfaceContainer},
        {"surfaceContainerHigh", c.surfaceContainerHigh},
        {"surfaceContainerHighest", c.surfaceContainerHighest},
        {"outline", c.outline},
        {"outlineVariant", c.outlineVariant},
        {"inverseSurface", c.inverseSurface},
        {"inverseOnSurface", c.inverseOnSurface},
    };
    // The sheet keeps outer sizes fixed when borders change. A line edit has 15 px padding with a
    // 1 px border and 14 px with the 2 px focus border, so its text does not shift. An outlined
    // button pads 23 px with a 38 px minimum so that its 1 px border keeps it at 24 px and 40 px
    // like the others.
    QString out = QString::fromUtf8(sheet);
    // One pass over the whole text per token, 31 in all. HexArgb puts alpha first, the order in
    // which the style sheet parser reads an eight-digit colour.
    for (const auto& [name, color] : tokens)
        out.replace(QStringLiteral("@%1@").arg(QLatin1String(name)), color.name(QColor::HexArgb));
    // The result has to be rebuilt and reapplied for new colours, since the values are baked into
    // the text.
    return out;
}

} // namespace pw::ui
