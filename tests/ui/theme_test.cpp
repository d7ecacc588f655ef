/*
 * Tests the theme: the fixed scheme colours for each brightness, and a theme applied to a widget
 * tree. Backgrounds, role-tagged widgets and dialogs must follow each switch at once. Icons set
 * through setThemedIcon must be recoloured, icon buttons must show a focus ring, and the generated
 * style sheet must leave no placeholder unfilled. Most checks grab the rendered widget and compare
 * exact pixel colours.
 */
#include "shared/ui/icon_button.h"
#include "shared/ui/theme.h"
#include "shared/ui/theme_style_sheet.h"
#include "shared/ui/themed_icon.h"

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using pw::ui::Brightness;
using pw::ui::ThemeColors;

TEST(Theme, TheSchemeOfTheSeedWithTheAppsOwnSurfaces)
{
    struct Case {
        Brightness brightness;
        const char* role;
        // A pointer to a ThemeColors member lets one table check different roles; it is applied
        // with .* below.
        QColor ThemeColors::*member;
        QRgb expected;
    };
    const std::vector<Case> cases{
        {Brightness::light, "surface", &ThemeColors::surface, 0xFFFAF9F5},
        {Brightness::light, "surfaceContainerLowest", &ThemeColors::surfaceContainerLowest, 0xFFFFFEFB},
        {Brightness::light, "surfaceContainerLow", &ThemeColors::surfaceContainerLow, 0xFFEFF1E9},
        {Brightness::light, "primary", &ThemeColors::primary, 0xFF1E6B4F},
        {Brightness::light, "primaryContainer", &ThemeColors::primaryContainer, 0xFFA7F2CF},
        {Brightness::light, "surfaceContainerHigh", &ThemeColors::surfaceContainerHigh, 0xFFE4EAE4},
        {Brightness::light, "outline", &ThemeColors::outline, 0xFF707973},
        {Brightness::dark, "surface", &ThemeColors::surface, 0xFF191F1B},
        {Brightness::dark, "surfaceContainerLowest", &ThemeColors::surfaceContainerLowest, 0xFF121813},
        {Brightness::dark, "surfaceContainerLow", &ThemeColors::surfaceContainerLow, 0xFF202923},
        {Brightness::dark, "primary", &ThemeColors::primary, 0xFF8CD5B4},
        {Brightness::dark, "onPrimary", &ThemeColors::onPrimary, 0xFF003827},
        {Brightness::dark, "onSurface", &ThemeColors::onSurface, 0xFFDEE4DE},
        {Brightness::dark, "surfaceContainerHigh", &ThemeColors::surfaceContainerHigh, 0xFF252B28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.brightness == Brightness::dark ? " dark" : " light"));
        EXPECT_EQ(pw::ui::themeColors(c.brightness).*c.member, QColor::fromRgba(c.expected));
    }
}

// The colour in the middle of the left edge, clear of text and rounded corners.
QRgb edgeColor(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    // x = 4 and half the height avoid the text and the rounded corners, as the comment above says.
    return image.pixel(4, image.height() / 2);
}

TEST(Theme, SwitchesAtOnceAndReachesDialogsAndRoles)
{
    QWidget root;
    root.resize(400, 300);
    auto* layout = new QVBoxLayout(&root);
    auto* card = new QFrame(&root);
    card->setProperty("role", "card");
    card->setMinimumHeight(60);
    layout->addWidget(card);
    auto* filled = new QPushButton(QStringLiteral("Unlock"), &root);
    filled->setProperty("role", "filled");
    layout->addWidget(filled);
    // inheritTheme is called once, before any theme is applied, yet the dialog is expected to
    // follow every later switch.
    auto* dialog = new QDialog(card);
    pw::ui::inheritTheme(dialog);
    root.show();

    // Switching back to dark checks that nothing from the light theme is left behind.
    for (const Brightness brightness : {Brightness::dark, Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        pw::ui::applyTheme(&root, brightness);
        const ThemeColors colors = pw::ui::themeColors(brightness);
        EXPECT_EQ(pw::ui::brightnessAt(filled), brightness);
        EXPECT_EQ(edgeColor(root), colors.surface.rgba());
        EXPECT_EQ(edgeColor(*card), colors.surfaceContainerLow.rgba());
        EXPECT_EQ(edgeColor(*filled), colors.primary.rgba());
        EXPECT_EQ(dialog->palette().color(QPalette::WindowText), colors.onSurface);
        EXPECT_EQ(dialog->font().pixelSize(), 14);
    }
}

// The colour of the icon's most opaque pixel.
QColor strongest(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starting from 0, fully transparent black, means an icon with no visible pixel returns
    // transparent black.
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    return QColor::fromRgba(best);
}

TEST(Theme, AThemedIconTakesTheColourOfTheThemeItJoinsAndFollowsASwitch)
{
    QWidget root;
    pw::ui::applyTheme(&root, Brightness::dark);
    // The button has no parent when its icon is set, so it must take its colour from the dark
    // theme only once it joins root.
    auto* unlock = new QPushButton(QStringLiteral("Unlock"));
    pw::ui::setThemedIcon(unlock, QStringLiteral("lock_open"), &ThemeColors::onPrimary);
    (new QVBoxLayout(&root))->addWidget(unlock);
    root.show();
    EXPECT_EQ(strongest(unlock->icon()), pw::ui::themeColors(Brightness::dark).onPrimary);
    pw::ui::applyTheme(&root, Brightness::light);
    EXPECT_EQ(strongest(unlock->icon()), pw::ui::themeColors(Brightness::light).onPrimary);
}

// Pixels of `widget` within a small distance of `color`.
int pixelsNear(QWidget& widget, const QColor& color)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // fromRgb ignores alpha, so only the red, green and blue channels are compared.
            const QColor seen = QColor::fromRgb(image.pixel(x, y));
            // The summed channel distance must stay under 24; a pixel 7 away in each channel (21
            // in total) counts, one 8 away (24) does not.
            if (std::abs(seen.red() - color.red()) + std::abs(seen.green() - color.green())
                    + std::abs(seen.blue() - color.blue()) < 24)
                ++count;
        }
    return count;
}

TEST(Theme, AnIconButtonWithTheKeyboardFocusShowsARingInBothThemes)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    QToolButton* button = pw::ui::iconButton(QStringLiteral("sort"), QStringLiteral("Sort"), QStringLiteral("sort"));
    layout->addWidget(button);
    root.show();
    root.activateWindow();
    // Keyboard focus, and so the ring, only shows in an active window, so the test waits for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        pw::ui::applyTheme(&root, brightness);
        const QColor focus = pw::ui::themeColors(brightness).primary;
        field->setFocus(Qt::TabFocusReason);
        // With the focus on the field, the button must show no pixel near the ring colour.
        EXPECT_EQ(pixelsNear(*button, focus), 0);
        const QSize size = button->size();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        EXPECT_GT(pixelsNear(*button, focus), 2 * 40) << "a ring of 2 px around the button";
        EXPECT_EQ(button->size(), size) << "the ring takes no room of its own";
    }
}

} // namespace

// The '@' character marks a placeholder in the sheet, so any '@' left means a colour was not
// filled in; the failure prints 80 characters around the first one.
TEST(Theme, EveryColourTheStyleSheetNamesIsFilledIn)
{
    for (const auto brightness : {pw::ui::Brightness::light, pw::ui::Brightness::dark}) {
        const QString sheet = pw::ui::themeStyleSheet(pw::ui::themeColors(brightness));
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << sheet.mid(sheet.indexOf(QLatin1Char('@')) - 40, 80).toStdString();
    }
}
