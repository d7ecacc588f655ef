/*
 * Tests openWeb, which passes an address to a LinkLauncher only when it is https with a host. It
 * reports url_unavailable for any other address, and also when the launcher returns false. The
 * fake records every address and can open, refuse or throw, and a thrown NetworkError must reach
 * the caller with its type unchanged.
 */
#include "core/common/errors.h"
#include "platform/link_launcher.h"
#include "shared/ui/open_web.h"
#include "support/error_code.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FakeLauncher : public pw::LinkLauncher {
public:
    // Three behaviours: opened returns true, refused returns false, and raises throws a
    // NetworkError.
    enum class Answer { opened, refused, raises };
    Answer answer = Answer::opened;
    std::vector<QUrl> asked;

    bool open(const QUrl& address) override
    {
        asked.push_back(address);
        if (answer == Answer::raises)
            throw pw::NetworkError("no browser");
        return answer == Answer::opened;
    }
};

TEST(OpenWeb, HandsAnHttpsAddressWithAHostToTheLauncher)
{
    FakeLauncher launcher;
    pw::test::runTask(pw::ui::openWeb(launcher, "https://example.org/impressum"));
    ASSERT_EQ(launcher.asked.size(), 1u);
    EXPECT_EQ(launcher.asked.front(), QUrl("https://example.org/impressum"));
}

TEST(OpenWeb, RefusesWhatItCannotOpen)
{
    struct Case {
        const char* address;
        FakeLauncher::Answer answer;
        // How many times the launcher must have been called: 0 when the address is rejected up
        // front, 1 when the launcher itself refused.
        std::size_t asked;
    };
    // The first six are rejected without reaching the launcher: plain http, an empty host, no
    // authority, an unclosed IPv6 bracket, no scheme, and an empty string. The last one passes the
    // check, but the launcher refuses it.
    const std::vector<Case> cases{
        {"http://example.org/", FakeLauncher::Answer::opened, 0},
        {"https:///impressum", FakeLauncher::Answer::opened, 0},
        {"https:impressum", FakeLauncher::Answer::opened, 0},
        {"https://[::1", FakeLauncher::Answer::opened, 0},
        {"not an address", FakeLauncher::Answer::opened, 0},
        {"", FakeLauncher::Answer::opened, 0},
        {"https://example.org/", FakeLauncher::Answer::refused, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        FakeLauncher launcher;
        launcher.answer = c.answer;
        EXPECT_EQ(pw::test::errorOf([&] { pw::test::runTask(pw::ui::openWeb(launcher, c.address)); }),
                  "url_unavailable")
            << "opened";
        EXPECT_EQ(launcher.asked.size(), c.asked);
    }
}

TEST(OpenWeb, AFailureOfTheLauncherPropagatesUnchanged)
{
    FakeLauncher launcher;
    launcher.answer = FakeLauncher::Answer::raises;
    EXPECT_THROW(pw::test::runTask(pw::ui::openWeb(launcher, "https://example.org/")), pw::NetworkError);
}

} // namespace
