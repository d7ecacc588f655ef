// The sign-in screen through its widgets, over the auth service's wire (a fake that records what arrives).
#include "features/auth/auth_screen.h"
#include "shell_fixture.h"
#include "support/run_task.h"

#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::FakeAnswer;
using pw::test::FakeRequest;
using Mode = AuthScreen::Mode;

namespace {

// The account id that the default session and the sign-up answers carry, so every fake answer
// speaks of one account.
const std::string userId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Builds the body of a refused auth request. The msg is the same for every code, so when the tests
// expect different sentences for different codes, those sentences can only come from error_code.
Json authRefusal(const char* code)
{
    return Json { { "code", 400 }, { "error_code", code }, { "msg", "refused" } };
}

// Starts a whole shell against a fake backend that answers from `answers`, then waits until the
// signed-out page shows the AuthScreen.
class AuthScreenTest : public ::testing::Test {
protected:
    test::Shell shell;
    // Path → answer; anything else answers 200 with an empty object.
    std::map<QString, FakeAnswer> answers;

    // The handler is set before start(), so any request the shell makes while starting already
    // goes through it.
    void SetUp() override
    {
        shell.server = std::make_unique<test::FakeBackendServer>();
        // The map is read on each request, not copied, so a test can change an answer halfway
        // through and the next request gets the new one.
        shell.server->handler = [this](const FakeRequest& request) {
            const auto found = answers.find(request.path());
            if (found != answers.end())
                return found->second;
            // Unless a test overrides it, sign-in gets a session back and therefore succeeds.
            if (request.path() == QStringLiteral("/auth/v1/token"))
                return FakeAnswer::json(200, test::authSession("a", "r", userId, "ada@example.org"));
            return FakeAnswer::json(200, Json::object());
        };
        shell.start();
        // A fatal failure here stops SetUp, and gtest then skips the test body, so no test runs
        // against a shell that never reached the signed-out state.
        ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
        ASSERT_NE(screen(), nullptr);
    }

    // Returns null once the shell has left the sign-in page, for example after a successful
    // sign-in.
    AuthScreen* screen() { return shell.page<AuthScreen>(); }
    // Looks up a child of the screen by object name. The result is null if nothing has that name
    // or if it is not a T.
    template <typename T = QWidget> T* find(const char* name) { return screen()->findChild<T*>(QLatin1String(name)); }
    QLineEdit* field(const char* name) { return find<QLineEdit>(name); }
    void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    // Clears the field, then types key by key, so the text goes through the field's own key
    // handling as a user's would. setText skips that handling.
    void type(const char* name, const QString& text)
    {
        field(name)->clear();
        QTest::keyClicks(field(name), text);
    }
    // A hidden status label counts as no message, so stale text left in it never matches.
    QString status() { return find<QLabel>("status")->isVisible() ? find<QLabel>("status")->text() : QString(); }
    QString title() { return screen()->findChild<QLabel*>(QStringLiteral("frameTitle"))->text(); }
    // The requests the fake server recorded for that path, in the order they arrived.
    std::vector<FakeRequest> requests(const char* path) { return shell.server->requestsTo(QLatin1String(path)); }
    // Waits for the running request to end.
    bool settled()
    {
        // True as soon as the request ends or the screen is gone. A successful sign-in replaces
        // the page, so it never leaves a screen that is no longer busy. It gives up after
        // qWaitFor's default timeout.
        return QTest::qWaitFor([&] { return !screen() || !screen()->busy(); });
    }
    // Visibility relative to the screen, so the check holds whether or not the window itself is on
    // screen.
    bool visible(const char* name) { return find(name)->isVisibleTo(screen()); }
};

} // namespace

// Each mode is entered with all three fields filled. The checks after change() therefore show what
// switching clears: the address stays, while the password and code are emptied.
TEST_F(AuthScreenTest, EachModeShowsItsFieldsAndSwitchingKeepsOnlyTheAddress)
{
    // The expected frame title and button text, and whether the code, password and confirmation
    // fields show in that mode.
    struct Case {
        Mode mode;
        const char* title;
        const char* button;
        bool code, password, confirmation;
    };
    const Case cases[] = {
        { Mode::signIn, "Sign in", "Sign in", false, true, false },
        { Mode::signUp, "Create an account", "Create an account", false, true, true },
        { Mode::confirm, "Confirm your email", "Resend confirmation email", false, false, false },
        { Mode::reset, "Request a code", "Request a code", false, false, false },
        { Mode::changePassword, "Change password", "Change password", true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        type("email", QStringLiteral("ada@example.org"));
        field("password")->setText(QStringLiteral("secret"));
        field("code")->setText(QStringLiteral("123"));
        screen()->change(c.mode);
        EXPECT_EQ(title(), QLatin1String(c.title));
        EXPECT_EQ(find<QPushButton>("submit")->text(), QLatin1String(c.button));
        EXPECT_EQ(field("code")->isVisibleTo(screen()), c.code);
        EXPECT_EQ(field("password")->isVisibleTo(screen()), c.password);
        EXPECT_EQ(field("confirmation")->isVisibleTo(screen()), c.confirmation);
        EXPECT_EQ(visible("register"), c.mode == Mode::signIn);
        EXPECT_EQ(visible("forgot"), c.mode == Mode::signIn);
        EXPECT_EQ(visible("back"), c.mode != Mode::signIn);
        EXPECT_EQ(visible("tagline"), c.mode == Mode::signIn);
        EXPECT_EQ(field("email")->text(), QStringLiteral("ada@example.org"));
        EXPECT_TRUE(field("password")->text().isEmpty());
        EXPECT_TRUE(field("code")->text().isEmpty());
        // The password field is back in Password echo mode after every switch, whatever it showed
        // before.
        EXPECT_EQ(field("password")->echoMode(), QLineEdit::Password);
    }
    // The focus goes to the first field still to fill, never off the form.
    screen()->change(Mode::reset);
    // Reset needs only the address, which is already filled, so the focus lands on the button.
    // Sign-up next needs the password. With the address cleared, sign-in starts at the address.
    EXPECT_EQ(shell.window->focusWidget(), find<QPushButton>("submit"));
    screen()->change(Mode::signUp);
    EXPECT_EQ(shell.window->focusWidget(), field("password"));
    field("email")->clear();
    screen()->change(Mode::signIn);
    EXPECT_EQ(shell.window->focusWidget(), field("email"));

    // The buttons lead from one mode to the next.
    click("back");
    EXPECT_EQ(screen()->mode(), Mode::signIn);
    // Register leads to sign-up, back returns to sign-in, and forgot leads to reset.
    click("register");
    EXPECT_EQ(screen()->mode(), Mode::signUp);
    click("back");
    click("forgot");
    EXPECT_EQ(screen()->mode(), Mode::reset);
}

TEST_F(AuthScreenTest, InputIsCheckedBeforeAnythingIsSent)
{
    // `field` names the one field whose error label and accessible description must carry
    // `sentence`. The other two must stay clear.
    struct Case {
        Mode mode;
        const char* email;
        const char* password;
        const char* confirmation;
        const char* field; // the one the sentence shows under
        const char* sentence;
    };
    // The address cases fail on a missing @, on blanks only, and on a missing domain. "7 chars"
    // and "1234567" are 7 characters, one under the minimum of 8. The last pair differ only in the
    // case of the final letter, so the comparison is case-sensitive.
    const Case cases[] = {
        { Mode::signIn, "ada.example.org", "long enough", "", "email", "Enter a valid email address." },
        { Mode::reset, "  ", "", "", "email", "Enter a valid email address." },
        { Mode::confirm, "ada", "", "", "email", "Enter a valid email address." },
        { Mode::signUp, "ada@example.org", "7 chars", "7 chars", "password", "Use at least 8 characters." },
        { Mode::changePassword, "ada@example.org", "1234567", "1234567", "password", "Use at least 8 characters." },
        { Mode::signUp, "ada@example.org", "long enough", "long enougH", "confirmation",
            "The passwords do not match." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.email) + " / " + c.password);
        screen()->change(c.mode);
        type("email", QString::fromUtf8(c.email));
        field("password")->setText(QString::fromUtf8(c.password));
        field("confirmation")->setText(QString::fromUtf8(c.confirmation));
        click("submit");
        // A refused input shows no status line; its sentence goes under the field instead.
        EXPECT_EQ(status(), QString());
        // All three fields are checked in every case, so an error left over from the case before
        // would fail here.
        for (const char* name : { "email", "password", "confirmation" }) {
            const bool refused = std::string_view(name) == c.field;
            auto* error = find<QLabel>((std::string(name) + "Error").c_str());
            EXPECT_EQ(error->isVisibleTo(screen()), refused) << name;
            EXPECT_EQ(field(name)->accessibleDescription(), refused ? QString::fromUtf8(c.sentence) : QString())
                << name;
        }
        EXPECT_EQ(find<QLabel>((std::string(c.field) + "Error").c_str())->text(), QLatin1String(c.sentence));
        // The error label carries the dynamic property "role" with the value "error".
        EXPECT_EQ(find<QLabel>((std::string(c.field) + "Error").c_str())->property("role"), "error");
    }
    // Covers all cases above together: none of them may send anything.
    EXPECT_EQ(shell.server->requests.size(), 0u) << "a refused input reached the service";

    // Sign-in sends a short password as it is, with its trailing blank; the address is trimmed.
    screen()->change(Mode::signIn);
    // The refusal gives the test something to check on screen, and the request still gets
    // recorded.
    answers[QStringLiteral("/auth/v1/token")] = FakeAnswer::json(400, authRefusal("invalid_credentials"));
    type("email", QStringLiteral("  ada@example.org "));
    type("password", QStringLiteral("short "));
    // Return in the password field submits just as the button does.
    QTest::keyClick(field("password"), Qt::Key_Return);
    ASSERT_TRUE(settled());
    ASSERT_EQ(requests("/auth/v1/token").size(), 1u);
    const Json sent = requests("/auth/v1/token")[0].json();
    EXPECT_EQ(sent["email"], "ada@example.org");
    // The six-character password is sent, so the minimum length is not enforced in sign-in mode.
    // The trailing blank survives, while the blanks around the address were trimmed.
    EXPECT_EQ(sent["password"], "short ");
    EXPECT_EQ(status(), QStringLiteral("Incorrect email or password."));
}

TEST_F(AuthScreenTest, AnswersOfTheServiceBecomeTheirSentences)
{
    // An unconfirmed address turns to the confirmation form, whose button sends the mail again.
    answers[QStringLiteral("/auth/v1/token")] = FakeAnswer::json(400, authRefusal("email_not_confirmed"));
    type("email", QStringLiteral("ada@example.org"));
    type("password", QStringLiteral("correct horse"));
    click("submit");
    ASSERT_TRUE(settled());
    // The email_not_confirmed refusal switches the screen to the confirm mode.
    EXPECT_EQ(screen()->mode(), Mode::confirm);
    EXPECT_EQ(status(), QStringLiteral("Open the confirmation link in your latest email on this device."));
    // In confirm mode the submit button resends the mail, with type "signup". The address typed
    // for sign-in is still in the field.
    click("submit");
    ASSERT_TRUE(settled());
    ASSERT_EQ(requests("/auth/v1/resend").size(), 1u);
    EXPECT_EQ(requests("/auth/v1/resend")[0].json()["type"], "signup");
    EXPECT_EQ(status(), QStringLiteral("Confirmation email sent. Open the newest link."));

    // Limits.
    answers[QStringLiteral("/auth/v1/resend")] = FakeAnswer::json(429, Json::object());
    // A 429 with an empty body still maps to its own sentence, so the status code alone decides.
    click("submit");
    ASSERT_TRUE(settled());
    EXPECT_EQ(status(), QStringLiteral("Too many requests. Try again later."));

    // A sign-up that needs confirmation, then a reset that asks for the code.
    screen()->change(Mode::signUp);
    // The sign-up answer is a user without a session, and the screen then waits for confirmation.
    answers[QStringLiteral("/auth/v1/signup")] = FakeAnswer::json(200, test::authUser(userId, "ada@example.org"));
    type("password", QStringLiteral("correct horse"));
    type("confirmation", QStringLiteral("correct horse"));
    QTest::keyClick(field("confirmation"), Qt::Key_Return);
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen()->mode(), Mode::confirm);
    const Json signUp = requests("/auth/v1/signup")[0].json();
    // The sign-up names the s256 challenge method. The code a confirmation link carries is later
    // exchanged at /auth/v1/token (see the next test).
    EXPECT_EQ(signUp["code_challenge_method"], "s256");
    // The address is still filled, so reset sends at once and moves on to the change-password
    // form.
    screen()->change(Mode::reset);
    click("submit");
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen()->mode(), Mode::changePassword);
    EXPECT_EQ(status(), QStringLiteral("Enter the email code and a new password."));
}

TEST_F(AuthScreenTest, AConfirmationLinkWithASlashAfterTheHostSignsInAndAnUnknownLinkSaysSo)
{
    // The sign-up first brings the screen to the confirm mode, where a link is expected.
    answers[QStringLiteral("/auth/v1/signup")] = FakeAnswer::json(200, test::authUser(userId, "ada@example.org"));
    screen()->change(Mode::signUp);
    type("email", QStringLiteral("ada@example.org"));
    type("password", QStringLiteral("correct horse"));
    type("confirmation", QStringLiteral("correct horse"));
    click("submit");
    ASSERT_TRUE(settled());
    ASSERT_EQ(screen()->mode(), Mode::confirm);

    // A path segment after the host ("/x") makes the link unknown. Since the first token request
    // checked below carries "abc" from the later link, this one sent nothing.
    shell.app->openLink(QStringLiteral("app.pemberwick.pemberwick://auth-callback/x?code=abc"));
    auto* bar = shell.window->findChild<QLabel*>(QStringLiteral("transientMessage"));
    ASSERT_NE(bar, nullptr) << "an unknown link went by without a word";
    EXPECT_EQ(bar->text(), QStringLiteral("Pemberwick cannot open this link."));

    // With only "/" after the host, the link is taken and its code goes to the token endpoint as
    // auth_code.
    shell.app->openLink(QStringLiteral("app.pemberwick.pemberwick://auth-callback/?code=abc"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests("/auth/v1/token").empty(); }))
        << "the link was not taken";
    EXPECT_EQ(requests("/auth/v1/token")[0].json()["auth_code"], "abc");
    // Signed in: the sign-in screen gives way (and the exchange has ended before the test does).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen(); })) << "the code did not sign in";
}

TEST_F(AuthScreenTest, ANewPasswordIsSetOnlyWithAValidCodeAndAFailedUpdateSignsOutAgain)
{
    screen()->change(Mode::changePassword);
    type("email", QStringLiteral("ada@example.org"));
    // The code has blanks on both sides; the request below shows them trimmed to "123456".
    auto fill = [&] {
        type("code", QStringLiteral(" 123456 "));
        type("password", QStringLiteral("new password"));
        type("confirmation", QStringLiteral("new password"));
    };
    // With the code refused, no password update may follow, and the sentence is the generic one.
    answers[QStringLiteral("/auth/v1/verify")] = FakeAnswer::json(403, authRefusal("otp_expired"));
    fill();
    click("submit");
    ASSERT_TRUE(settled());
    // The code is verified as a recovery code before any update is tried.
    EXPECT_EQ(requests("/auth/v1/verify")[0].json()["token"], "123456");
    EXPECT_EQ(requests("/auth/v1/verify")[0].json()["type"], "recovery");
    EXPECT_TRUE(requests("/auth/v1/user").empty());
    EXPECT_EQ(status(), QStringLiteral("Something went wrong. Check your input and try again."));

    // The code now opens a session, but the update itself is refused with same_password.
    answers[QStringLiteral("/auth/v1/verify")]
        = FakeAnswer::json(200, test::authSession("a", "r", userId, "ada@example.org"));
    answers[QStringLiteral("/auth/v1/user")] = FakeAnswer::json(422, authRefusal("same_password"));
    fill();
    click("submit");
    ASSERT_TRUE(settled());
    EXPECT_EQ(requests("/auth/v1/user").size(), 1u);
    // The session opened by the code is ended with one logout, and the shell returns to the
    // signed-out state.
    EXPECT_EQ(requests("/auth/v1/logout").size(), 1u) << "the code's session stayed";
    EXPECT_EQ(shell.state().visible(), VisibleState::signedOut);
}

TEST_F(AuthScreenTest, WhileARequestRunsTheButtonWaitsAndASecondEnterDoesNothing)
{
    // A held answer never replies, so the request stays open and the screen stays busy.
    answers[QStringLiteral("/auth/v1/token")] = FakeAnswer::held();
    type("email", QStringLiteral("ada@example.org"));
    type("password", QStringLiteral("correct horse"));
    QTest::keyClick(field("password"), Qt::Key_Return);
    // Waits until the request has actually reached the server before checking the busy state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("/auth/v1/token").size() == 1; }));
    EXPECT_TRUE(screen()->busy());
    EXPECT_FALSE(find<QPushButton>("submit")->isEnabled());
    // A second Enter while busy. After the 50 ms wait the server still holds only one request.
    QTest::keyClick(field("password"), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(requests("/auth/v1/token").size(), 1u);
    // Shutting down ends the request that is still open before the fixture is torn down.
    test::runTask(shell.app->shutdown()); // ends the request that is never answered
}

TEST_F(AuthScreenTest, ThePasswordCanBeShownAndHiddenAgain)
{
    screen()->change(Mode::signUp);
    // The toggle is an action on the password field, found by its object name.
    QAction* toggle = field("password")->findChild<QAction*>(QStringLiteral("togglePassword"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show password"));
    // One toggle switches both the password and the confirmation field, and its tooltip turns to
    // the opposite action.
    toggle->trigger();
    EXPECT_EQ(field("password")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field("confirmation")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Hide password"));
    // Switching modes hides the password again, whatever the toggle showed.
    screen()->change(Mode::signIn);
    EXPECT_EQ(field("password")->echoMode(), QLineEdit::Password);
}

TEST(AuthScreenOutOfReach, ASignInThatCannotReachTheServiceSaysSo)
{
    // Port 0 makes the system choose a free port. Once the probe is closed, that port has no
    // listener, so a connection to it fails.
    QTcpServer probe; // a port nobody listens on once the probe is closed
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closedPort = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    test::FakeBackendServer down;
    // Every request is answered with 503, so the service is reachable but refuses.
    down.handler = [](const FakeRequest&) {
        return FakeAnswer::json(503, Json { { "code", "unavailable" }, { "message", "The service is unavailable." } });
    };
    const std::pair<const char*, AppConfig> services[] = {
        { "no server", AppConfig(closedPort, test::FakeBackendServer::publishableKey()) },
        { "service unavailable", down.config() },
    };
    for (const auto& [name, config] : services) {
        SCOPED_TRACE(name);
        // Each case gets a fresh shell bound to its own backend configuration.
        test::Shell shell;
        shell.backend = config;
        shell.start();
        ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
        auto* screen = shell.page<AuthScreen>();
        QTest::keyClicks(screen->findChild<QLineEdit*>(QStringLiteral("email")), QStringLiteral("ada@example.org"));
        QTest::keyClicks(screen->findChild<QLineEdit*>(QStringLiteral("password")), QStringLiteral("correct horse"));
        QTest::keyClick(screen->findChild<QLineEdit*>(QStringLiteral("password")), Qt::Key_Return);
        // A failed connection can take longer than qWaitFor's default 5 seconds, so the wait is 20
        // seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->busy(); }, 20000));
        // A missing server and a 503 both give the same sentence.
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("status"))->text(),
            QStringLiteral("The service cannot be reached. Check your connection and try again."));
    }
}
