/*
 * Exercises LegalLinks, which shows the legal notice and privacy policy links either as tiles or
 * as buttons. It runs against a FakeLauncher that records each address it is handed and answers
 * with a chosen result. Buttons are found by object name. The tests check the website addresses,
 * the transient message placed on the window when opening fails, and labels taken from the locale
 * of the screen the widget sits in, also when it joins that screen later through a layout.
 */
#include "core/config/build_settings.h"
#include "platform/link_launcher.h"
#include "shared/ui/legal_links.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records each address in call order and returns the configurable result, so a test can check both
// what was asked and how a refusal is handled.
class FakeLauncher : public pw::LinkLauncher {
public:
    bool opens = true;
    std::vector<QUrl> asked;

    bool open(const QUrl& address) override
    {
        asked.push_back(address);
        return opens;
    }
};

QPushButton* link(const QWidget& links, const char* name)
{
    auto* button = links.findChild<QPushButton*>(name);
    // A non-fatal expectation, so the helper can still return; the object name is printed to show
    // which link was missing.
    EXPECT_NE(button, nullptr) << name;
    return button;
}

// A row shows its label beside the symbol and names itself by it; a text button carries it as its text.
QString label(const QPushButton* button)
{
    return button->text().isEmpty() ? button->accessibleName() : button->text();
}

TEST(LegalLinks, EachLinkOpensItsPageOnTheWebsite)
{
    // The host macro from the build settings is a string literal, so the preprocessor joins it to
    // the scheme.
    const QString site = QStringLiteral("https://" PEMBERWICK_WEBSITE_HOST);
    for (const bool tiles : {true, false}) {
        SCOPED_TRACE(tiles ? "tiles" : "buttons");
        FakeLauncher launcher;
        QWidget window;
        pw::ui::LegalLinks links(launcher, tiles, {}, &window);
        link(links, "legalNotice")->click();
        link(links, "privacyPolicy")->click();
        // The order of the clicks above fixes the order of the expected addresses.
        const std::vector<QUrl> expected{QUrl(site + "/impressum"), QUrl(site + "/datenschutz")};
        EXPECT_EQ(launcher.asked, expected);
        // A successful open must leave no message behind.
        EXPECT_EQ(window.findChild<QLabel*>("transientMessage"), nullptr);
    }
}

TEST(LegalLinks, APageThatCannotBeOpenedBecomesAMessage)
{
    FakeLauncher launcher;
    launcher.opens = false;
    QWidget window;
    // Created with new because the window owns it and deletes it; the message label is looked up
    // on the window, not on the links.
    auto* links = new pw::ui::LegalLinks(launcher, false, {}, &window);
    link(*links, "privacyPolicy")->click();
    const auto* bar = window.findChild<QLabel*>("transientMessage");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "The link could not be opened on this device.");
}

TEST(LegalLinks, LabelsFollowTheLanguageOfTheScreen)
{
    struct Case {
        QLocale::Language language;
        bool joinsLater; // built without a parent, then placed on the screen
        const char* notice;
        const char* privacy;
    };
    const std::vector<Case> cases{
        {QLocale::German, false, "Impressum", "Datenschutzerklärung"},
        {QLocale::German, true, "Impressum", "Datenschutzerklärung"},
        {QLocale::English, false, "Legal notice", "Privacy policy"},
        {QLocale::French, true, "Legal notice", "Privacy policy"},
    };
    for (const Case& c : cases) {
        for (const bool tiles : {true, false}) {
            SCOPED_TRACE(QLocale::languageToString(c.language).toStdString() + (tiles ? " tiles" : " buttons")
                         + (c.joinsLater ? " joins later" : ""));
            FakeLauncher launcher;
            QWidget screen;
            screen.setLocale(QLocale(c.language));
            // In the joining case the widget starts without a parent, so its labels must follow
            // the screen's locale only once it is placed there.
            auto* links = new pw::ui::LegalLinks(launcher, tiles, {}, c.joinsLater ? nullptr : &screen);
            if (c.joinsLater)
                (new QVBoxLayout(&screen))->addWidget(links);
            EXPECT_EQ(label(link(*links, "legalNotice")), QString::fromUtf8(c.notice));
            EXPECT_EQ(label(link(*links, "privacyPolicy")), QString::fromUtf8(c.privacy));
        }
    }
}

} // namespace
