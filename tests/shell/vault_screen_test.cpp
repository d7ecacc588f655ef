// The vault screen through its widgets, over a fake of the vault procedure: setting up with confirmed words, and
// waiting for a pairing approval (checks every 3 seconds, passing failures, expiry on the injected clock).
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "features/auth/vault_screen.h"
#include "shell_fixture.h"
#include "support/qr_reader.h"
#include "support/run_task.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::FakeAnswer;
using pw::test::FakeRequest;

namespace {

// The account the token answer always signs in as, whatever password is sent.
const std::string userId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

class VaultScreenTest : public ::testing::Test {
protected:
    test::Shell shell;
    // Switches the vault read answer: with a vault the screen offers pairing and recovery; without
    // one, read returns an empty object and the screen offers setup.
    bool hasVault = true;
    // The answer to each poll action; tests replace it to drop the connection or end the request
    // with an error.
    std::function<FakeAnswer()> poll = [] { return FakeAnswer::json(200, Json()); };

    // No master key is stored, so after sign-in the shell settles on the vault screen, not the
    // workspace.
    void open()
    {
        shell.server = std::make_unique<test::FakeBackendServer>();
        shell.server->handler = [this](const FakeRequest& request) {
            const QString path = request.path();
            if (path == QStringLiteral("/auth/v1/token"))
                return FakeAnswer::json(200, test::authSession("a", "r", userId, "ada@example.org"));
            if (path == QStringLiteral("/rest/v1/rpc/pw_vault")) {
                const std::string action = request.json().value("p_action", "");
                if (action == "read")
                    return hasVault ? FakeAnswer::json(200,
                               Json { { "envelope", Json::object() }, { "public_keys", Json::object() },
                                   { "revision", 1 } })
                                    : FakeAnswer::json(200, Json());
                // Poll answers come from `poll` at request time, so a replaced function takes
                // effect on the next check.
                if (action == "poll")
                    return poll();
                return FakeAnswer::json(200, Json());
            }
            return FakeAnswer::json(200, Json());
        };
        shell.start();
        ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
        test::runTask(shell.state().client()->auth().signIn(QStringLiteral("ada@example.org"), QStringLiteral("pw")));
        ASSERT_TRUE(shell.settlesOn(VisibleState::vault));
        ASSERT_NE(screen(), nullptr);
    }

    VaultScreen* screen() { return shell.page<VaultScreen>(); }
    template <typename T = QPushButton> T* find(const char* name)
    {
        return screen()->findChild<T*>(QLatin1String(name));
    }
    QString status()
    {
        auto* label = find<QLabel>("status");
        return label->isVisibleTo(screen()) ? label->text() : QString();
    }
    // The p_action of every vault request so far, in the order the server received them.
    std::vector<std::string> vaultActions()
    {
        std::vector<std::string> actions;
        for (const auto& request : shell.server->requestsTo(QStringLiteral("/rest/v1/rpc/pw_vault")))
            actions.push_back(request.json().value("p_action", ""));
        return actions;
    }
    long count(const char* action)
    {
        const auto actions = vaultActions();
        return std::count(actions.begin(), actions.end(), action);
    }
    QDialog* dialog(const char* name)
    {
        QDialog* found = nullptr;
        const bool open = QTest::qWaitFor([&] {
            found = shell.window->findChild<QDialog*>(QLatin1String(name));
            return found && found->isVisible();
        });
        return open ? found : nullptr;
    }
    // Starts pairing and waits until the screen holds a code, which also starts the approval
    // timer.
    void pairAndWait()
    {
        QTest::mouseClick(find("pair"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen()->pairingCode().isEmpty(); }));
    }
    // One approval check, run as the timer would, to its end.
    void check()
    {
        const auto before = count("poll");
        screen()->checkApproval();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen() || (!screen()->checking() && count("poll") > before); }));
    }
};

} // namespace

TEST_F(VaultScreenTest, TheVaultIsCreatedOnlyAfterTheWordsWereShownAndConfirmed)
{
    hasVault = false;
    open();
    // The wrong words come first: they must end setup without creating the vault, after which the
    // same run is started again and confirmed with the right words.
    for (const bool right : { false, true }) {
        SCOPED_TRACE(right ? "right words" : "wrong words");
        QTest::mouseClick(find("createWords"), Qt::LeftButton);
        QDialog* warning = dialog("confirmDialog");
        ASSERT_NE(warning, nullptr);
        QTest::mouseClick(warning->findChild<QPushButton*>(QStringLiteral("confirmAccept")), Qt::LeftButton);
        QDialog* shown = dialog("wordsDialog");
        ASSERT_NE(shown, nullptr);
        const QStringList words = test::wordsShown(*shown);
        // Setup shows 24 words; a label shows a word behind its number and ". ", which wordsShown
        // removes.
        ASSERT_EQ(words.size(), 24);
        EXPECT_TRUE(shown->findChildren<QLabel*>()[1]->text().contains(QLatin1String(". ")));
        QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("wordsDialogAccept")), Qt::LeftButton);
        QDialog* ask = dialog("askTextDialog");
        ASSERT_NE(ask, nullptr);
        auto* field = ask->findChild<QLineEdit*>(QStringLiteral("askTextField"));
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        // The right words typed in mixed case with two blanks between them; or the same words in another order.
        const QString typed = right
            ? words[4].toUpper() + QStringLiteral("  ") + words[11] + QStringLiteral(" ") + words[21]
            : words[11] + QStringLiteral(" ") + words[4] + QStringLiteral(" ") + words[21];
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        if (!right) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !screen()->busy(); }));
            auto* bar = shell.window->findChild<QLabel*>(QStringLiteral("transientMessage"));
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->text(), QStringLiteral("The words do not match. Start setup again."));
            // A failed confirmation must leave the initialize action unsent.
            EXPECT_EQ(count("initialize"), 0) << "the vault was created before the words were confirmed";
        }
    }
    // Only the confirmed run reaches the workspace, with exactly one initialize in all.
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    EXPECT_EQ(count("initialize"), 1);
}

TEST_F(VaultScreenTest, AWaitingDeviceShowsItsCodeAndChecksEveryThreeSecondsUntilItExpires)
{
    open();
    EXPECT_TRUE(find("pair")->isVisibleTo(screen()));
    pairAndWait();
    const QString code = screen()->pairingCode();
    // Pairing sent one request action and hid the pair button until the waiting ends.
    EXPECT_EQ(count("request"), 1);
    EXPECT_FALSE(find("pair")->isVisibleTo(screen()));
    // The QR code reads back as the code's QR text, and the manual section holds the code to copy.
    auto* qr = screen()->findChild<QWidget*>(QStringLiteral("pairingQr"));
    ASSERT_NE(qr, nullptr);
    // The QR payload is the code behind the pemberwick-pairing: prefix.
    EXPECT_EQ(test::readQrCodes(qr->grab().toImage()),
        std::vector<std::string> { "pemberwick-pairing:" + code.toStdString() });
    // The code field is hidden until its section header is clicked.
    EXPECT_FALSE(find<QPlainTextEdit>("pairingCode")->isVisibleTo(screen())) << "the manual section starts collapsed";
    QTest::mouseClick(find("manualTransferHeader"), Qt::LeftButton);
    EXPECT_EQ(find<QPlainTextEdit>("pairingCode")->toPlainText(), code);
    QTest::mouseClick(find("copyCode"), Qt::LeftButton);
    EXPECT_EQ(shell.clipboard.value, code);

    EXPECT_TRUE(screen()->approvalTimer().isActive());
    // The timer runs every 3000 ms and stays active after a successful check with no approval.
    EXPECT_EQ(screen()->approvalTimer().interval(), 3000);
    check();
    EXPECT_EQ(status(), QString());
    EXPECT_TRUE(screen()->approvalTimer().isActive()) << "the next check is due 3 seconds after this one";

    // A lost connection only says so; the checks go on and the sentence goes once one succeeds.
    poll = [] { return FakeAnswer::dropped(); };
    // A dropped connection only sets the retry sentence and keeps the timer running; the next
    // successful check clears it.
    check();
    EXPECT_EQ(status(), QStringLiteral("Approval could not be checked. The app will retry."));
    EXPECT_TRUE(screen()->approvalTimer().isActive());
    poll = [] { return FakeAnswer::json(200, Json()); };
    check();
    EXPECT_EQ(status(), QString());

    // 600 seconds after the code appeared, the next check ends the waiting.
    shell.clock.advance(600);
    screen()->checkApproval();
    EXPECT_EQ(status(), QStringLiteral("The pairing code expired."));
    EXPECT_TRUE(screen()->pairingCode().isEmpty());
    EXPECT_TRUE(find("pair")->isVisibleTo(screen()));
    EXPECT_FALSE(screen()->approvalTimer().isActive());
}

TEST_F(VaultScreenTest, TheServerEndingTheRequestOrARestartReturnsToTheStart)
{
    open();
    pairAndWait();
    // The server ending the request with approval_expired gives the same sentence as the local
    // expiry and shows pair again.
    poll = [] { return FakeAnswer::rpcError(400, "P0001", "approval_expired"); };
    check();
    EXPECT_EQ(status(), QStringLiteral("The pairing code expired."));
    EXPECT_TRUE(find("pair")->isVisibleTo(screen()));

    poll = [] { return FakeAnswer::json(200, Json()); };
    // A new pairing clears the earlier expiry sentence.
    pairAndWait();
    EXPECT_EQ(status(), QString());
    // Restarting drops the code and stops the timer, back to the pair button.
    QTest::mouseClick(find("restartPairing"), Qt::LeftButton);
    EXPECT_TRUE(screen()->pairingCode().isEmpty());
    EXPECT_FALSE(screen()->approvalTimer().isActive());
    EXPECT_TRUE(find("pair")->isVisibleTo(screen()));
}

TEST_F(VaultScreenTest, ADueCheckWaitsWhileRecoveryRuns)
{
    open();
    pairAndWait();
    // Recovery with words that are no words: it fails, but only after the check came due.
    QTest::mouseClick(find("noDeviceHeader"), Qt::LeftButton);
    // Text that is not 24 words makes recovery fail, but only after the check below came due.
    find<QPlainTextEdit>("words")->setPlainText(QStringLiteral("not twenty-four words"));
    QTest::mouseClick(find("recover"), Qt::LeftButton);
    // While recovery runs the screen is busy and restarting the pairing is disabled.
    ASSERT_TRUE(screen()->busy());
    EXPECT_FALSE(find("restartPairing")->isEnabled());
    const auto polls = count("poll");
    // A check falling due while busy sends no poll and keeps the timer, so the check waits instead
    // of being lost.
    screen()->checkApproval();
    EXPECT_EQ(count("poll"), polls);
    EXPECT_TRUE(screen()->approvalTimer().isActive()) << "postponed, not dropped";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen()->busy(); }));
    auto* bar = shell.window->findChild<QLabel*>(QStringLiteral("transientMessage"));
    ASSERT_NE(bar, nullptr);
    // The failed recovery ends with the general input message.
    EXPECT_EQ(bar->text(), QStringLiteral("Something went wrong. Check your input and try again."));
}
