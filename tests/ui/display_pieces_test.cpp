/*
 * Shows the account frame, brand and empty panel in a themed window of a fixed size and checks
 * where their parts land in window coordinates. The narrow and wide windows test the two layout
 * regimes of the frame: a scrolling card with links pinned below, and a centred card of capped
 * width. Brand is checked at its full size and after the window shrinks to 110 wide.
 */
#include "platform/link_launcher.h"
#include "shared/ui/account_frame.h"
#include "shared/ui/brand.h"
#include "shared/ui/empty_panel.h"
#include "shared/ui/legal_links.h"
#include "shared/ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A launcher that reports failure for every URL, which lets LegalLinks be built without opening
// anything.
class NoLauncher : public pw::LinkLauncher {
public:
    bool open(const QUrl&) override { return false; }
};

// A themed window of the given size showing `page`, laid out.
void show(QWidget& window, QWidget* page, QSize size)
{
    (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
    // The layout has zero margins, so the page fills the whole window.
    window.layout()->addWidget(page);
    pw::ui::applyTheme(&window, pw::ui::Brightness::light);
    window.resize(size);
    window.show();
    // Runs the pending layout events so that geometry can be measured right after this returns.
    QApplication::processEvents();
}

QRect placeIn(const QWidget& window, const QWidget* widget)
{
    // mapTo turns the widget's top-left corner into window coordinates, and the size is kept as it
    // is.
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

pw::AccountFrame* frameWithFields(NoLauncher& launcher)
{
    QList<QWidget*> children;
    for (int i = 0; i < 4; ++i)
        children.append(new QLineEdit);
    children.append(new QPushButton(QStringLiteral("Sign in")));
    return new pw::AccountFrame(QStringLiteral("Sign in"), children, new pw::ui::LegalLinks(launcher, false));
}

TEST(AccountFrame, ANarrowWindowScrollsTheCardAndKeepsTheLegalLinksAtTheBottom)
{
    NoLauncher launcher;
    QWidget window;
    show(window, frameWithFields(launcher), QSize(260, 300));
    const auto* links = window.findChild<pw::ui::LegalLinks*>();
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->isVisible());
    // bottom() is top + height − 1, so in the 300-high window the links must end at 291, 8 px
    // above the window's edge.
    EXPECT_EQ(placeIn(window, links).bottom(), window.height() - 1 - 8);
    for (const char* name : {"legalNotice", "privacyPolicy"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(window.rect().contains(placeIn(window, links->findChild<QPushButton*>(name))));
    }
    const auto* scroll = window.findChild<QScrollArea*>();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The links sit outside the scroll area, so they stay at the bottom while the card scrolls.
    EXPECT_FALSE(scroll->isAncestorOf(links));
    const auto* card = window.findChild<QLabel*>("frameTitle")->parentWidget();
    // The card may be at most 212 wide, the window width minus 24 px on each side.
    EXPECT_LE(card->width(), 260 - 2 * 24);
}

TEST(AccountFrame, AWideWindowCentresACardOfAtMost460)
{
    NoLauncher launcher;
    QWidget window;
    show(window, frameWithFields(launcher), QSize(1280, 900));
    const QWidget* card = window.findChild<QLabel*>("frameTitle")->parentWidget();
    const QRect place = placeIn(window, card);
    EXPECT_EQ(place.width(), 460);
    // At 1280 wide the card is capped at 460 and its centre must lie within 2 px of 640.
    EXPECT_NEAR(place.center().x(), window.width() / 2, 2);
    // Everything fits at this height, so there is nothing to scroll.
    EXPECT_EQ(window.findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
    const QRect brand = placeIn(window, window.findChild<pw::ui::Brand*>());
    EXPECT_EQ(brand.left(), place.left() + 28) << "the brand sits at the card's inner padding";
}

TEST(Brand, TheCompactMarkIsSmallerAndTheNameShrinksToFit)
{
    struct Case {
        bool compact;
        int side;
    };
    // The large mark is 43 px square and the compact one is 34 px.
    for (const Case c : {Case{false, 43}, Case{true, 34}}) {
        SCOPED_TRACE(c.compact ? "compact" : "large");
        QWidget window;
        auto* brand = new pw::ui::Brand(c.compact);
        show(window, brand, QSize(400, 100));
        EXPECT_EQ(brand->findChild<QWidget*>("brandMark")->size(), QSize(c.side, c.side));
        // At 400 wide the name gets its full width, that is the size hint minus the mark and a 12
        // px gap.
        EXPECT_GE(brand->findChild<QWidget*>("brandName")->width(), brand->sizeHint().width() - c.side - 12);

        // At 110 wide the name must shrink so that its right edge stays inside the window.
        window.resize(110, 100);
        QApplication::processEvents();
        EXPECT_LE(placeIn(window, brand->findChild<QWidget*>("brandName")).right(), 110);
    }
}

TEST(EmptyPanel, CentresAColumnOfAtMost350)
{
    QWidget window;
    auto* action = new QPushButton(QStringLiteral("Restore"));
    show(window, new pw::ui::EmptyPanel(QStringLiteral("delete"), "In trash", "You can restore it.", action),
         QSize(1000, 600));
    const QRect title = placeIn(window, window.findChild<QLabel*>("emptyTitle"));
    // In a window 1000 wide the column is capped at 350 and centred on 500.
    EXPECT_EQ(title.width(), 350);
    EXPECT_NEAR(title.center().x(), 500, 2);
    EXPECT_TRUE(action->isVisible());
    // The action button must come below the message, not beside it.
    EXPECT_GT(placeIn(window, action).top(), placeIn(window, window.findChild<QLabel*>("emptyMessage")).bottom());
}

} // namespace
