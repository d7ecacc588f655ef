/*
 * Drives the application shell through its visible states (signed out, vault, workspace, locked,
 * failed) with a Shell fixture that fakes the store, the clock, the system's user check and, when
 * a test asks for it, a backend server whose replies come from AccountBackend. Each test starts
 * the shell, waits with settlesOn for a state, then acts through the app state object, simulated
 * input or backend flags, and checks the page shown, the repository, the account's master key and
 * the auto-lock timer. useBackend has to run before the shell starts. The signed-in tests also
 * store a master key first, so signing in lands on the workspace rather than the vault screen.
 */
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/common/base64.h"
#include "core/sync/list_repository.h"
#include "features/auth/auth_screen.h"
#include "features/auth/vault_screen.h"
#include "main/lock_page.h"
#include "main/startup_error_page.h"
#include "main/workspace.h"
#include "shell_fixture.h"
#include "support/run_task.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::FakeAnswer;
using pw::test::FakeRequest;
using pw::test::FakeVerification;
using pw::test::runTask;
using pw::test::Shell;

namespace {

// Shared by the fake backend and the tests; the master key is stored under "master." followed by
// this id, which the revoked-device test looks for.
const std::string userId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const char* email = "ada@example.org";
const char* password = "correct horse";


// A backend with one account whose vault exists; `holdVault` leaves the vault read unanswered.
struct AccountBackend {
    // Read on every request, so a test can flip them between steps; signIns counts every token
    // request, whether the password was right or wrong.
    bool holdVault = false;
    bool noVault = false;
    bool revoked = false;
    int signIns = 0;

    // Chooses the reply by request path alone; any path not handled below gets 200 with a null
    // JSON body.
    FakeAnswer answer(const FakeRequest& request)
    {
        const QString path = request.path();
        if (path == QStringLiteral("/auth/v1/token")) {
            // Counted before the password check, so refused attempts are included; a wrong
            // password gets 400 with code invalid_credentials, which the shell turns into its
            // "Incorrect email or password." sentence.
            ++signIns;
            if (request.json().value("password", "") == password)
                return FakeAnswer::json(200, test::authSession("access", "refresh", userId, email));
            Json refusal = Json::object();
            refusal["code"] = "invalid_credentials";
            refusal["message"] = "Invalid login credentials";
            return FakeAnswer::json(400, refusal);
        }
        if (path == QStringLiteral("/auth/v1/logout"))
            return FakeAnswer{204, {}, false, false};
        if (path == QStringLiteral("/rest/v1/rpc/pw_vault")) {
            // holdVault wins over noVault; noVault answers with null, which the shell treats as an
            // account without a vault.
            if (holdVault)
                return FakeAnswer::held();
            if (noVault)
                return FakeAnswer::json(200, Json());
            // The recovery challenge is answered with a nonce before the generic vault body, so
            // that action never receives the vault object.
            if (request.json().value("p_action", "") == "recover_challenge")
                return FakeAnswer::json(200, Json{{"nonce", "n"}});
            Json vault = Json::object();
            vault["envelope"] = Json::object();
            vault["public_keys"] = Json::object();
            vault["revision"] = 1;
            return FakeAnswer::json(200, vault);
        }
        // Checked before the normal snapshot branch: while revoked, every snapshot request is
        // refused with 403 and device_required.
        if (path == QStringLiteral("/rest/v1/rpc/pw_snapshot") && revoked) {
            return FakeAnswer::rpcError(403, "42501", "device_required");
        }
        if (path == QStringLiteral("/rest/v1/rpc/pw_snapshot")) {
            Json snapshot = Json::object();
            snapshot["revision"] = 1;
            // All four collections are present but empty, at revision 1, so a synced workspace has
            // nothing in it.
            for (const char* key : {"lists", "items", "personal", "invitations"})
                snapshot[key] = Json::array();
            return FakeAnswer::json(200, snapshot);
        }
        return FakeAnswer::json(200, Json());
    }
};

class AppStateTest : public ::testing::Test {
protected:
    Shell shell;
    AccountBackend backend;

    // The system can check its user, so local mode locks too.
    AppStateTest() { shell.verification.supported = true; }

    void useBackend()
    {
        // The handler captures this, so later changes to the backend flags apply to requests
        // already in flight or still to come.
        shell.server = std::make_unique<test::FakeBackendServer>();
        shell.server->handler = [this](const FakeRequest& request) { return backend.answer(request); };
    }
    void storeMasterKey()
    {
        // Thirty-two random bytes, base64-encoded, written under "master.<userId>"; runTask waits
        // for the write so the key is there before the shell looks for it.
        runTask(shell.store.write(QStringLiteral("master.") + QString::fromStdString(userId),
                                  base64EncodeSecret(SecretBytes::random(32).view())));
    }
    // Signed in with the vault unlocked on this device, the workspace shown.
    void openWithBackend()
    {
        useBackend();
        storeMasterKey();
        // Without a stored session the shell first settles on signedOut; signing in with the
        // stored key then opens the workspace. A failing ASSERT returns from this helper only.
        shell.start();
        ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
        runTask(shell.state().client()->auth().signIn(QString::fromUtf8(email), QString::fromUtf8(password)));
        ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    }
    void setAutoLock(int seconds)
    {
        // Awaits the preference write; a value of 0 turns auto-lock off, as the auto-lock test
        // checks.
        runTask(shell.state().repository()->setPreference("auto_lock", seconds));
    }
    // Emits the application's own state signal directly, the way the platform reports that the
    // window gained or lost focus.
    static void applicationBecomes(Qt::ApplicationState state) { emit qGuiApp->applicationStateChanged(state); }
    void lock()
    {
        // The lock must already be visible once the awaited lock() returns, with no further
        // waiting.
        runTask(shell.state().lock());
        ASSERT_EQ(shell.state().visible(), VisibleState::locked);
    }
    void clickUnlock()
    {
        auto* page = shell.page<LockPage>();
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("unlock")), Qt::LeftButton);
    }
    QString shownMessage() const
    {
        auto* bar = shell.window->findChild<QLabel*>(QStringLiteral("transientMessage"));
        // Returns an empty string when there is no bar or it is hidden, so tests can compare
        // against empty.
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    QDialog* passwordPrompt()
    {
        QDialog* dialog = nullptr;
        // Uses qWaitFor's default timeout; returns null if the dialog never became visible.
        const bool open = QTest::qWaitFor([&] {
            dialog = shell.window->findChild<QDialog*>(QStringLiteral("askTextDialog"));
            return dialog && dialog->isVisible();
        });
        return open ? dialog : nullptr;
    }
    void answerPrompt(QDialog* dialog, const char* text)
    {
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("askTextField"));
        ASSERT_NE(field, nullptr);
        // The field must hide what is typed; Return submits the prompt.
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, QString::fromUtf8(text));
        QTest::keyClick(field, Qt::Key_Return);
    }
};

} // namespace

TEST_F(AppStateTest, LocalModeOpensTheWorkspaceOfTheLocalAccount)
{
    // With no backend server, the shell runs in local mode: there is no client, and the account id
    // is "local".
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    EXPECT_EQ(shell.state().client(), nullptr);
    EXPECT_EQ(shell.state().account()->userId(), "local");
    EXPECT_NE(shell.page<Workspace>(), nullptr);
    EXPECT_FALSE(shell.state().autoLock().deadline().has_value()); // no auto-lock preference: never locks
}

TEST_F(AppStateTest, AStoreThatCannotOpenEndsOnTheStartupErrorPageAndRetryTriesAgain)
{
    // The store refuses to open on the first boot; the flag is cleared before Retry, so the second
    // attempt reaches the workspace.
    shell.storeFails = true;
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::failed));
    auto* page = shell.page<StartupErrorPage>();
    ASSERT_NE(page, nullptr);
    shell.storeFails = false;
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("retry")), Qt::LeftButton);
    EXPECT_TRUE(shell.settlesOn(VisibleState::workspace));
}

TEST_F(AppStateTest, AnyFailureOfABootOrReloadNobodyAwaitsEndsOnTheStartupErrorPage)
{
    // storeFailsOddly is a different store failure from storeFails. Both the first boot and the
    // reload that follows an unlock are started without anyone awaiting them, and both must still
    // end on the error page.
    shell.storeFailsOddly = true;
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::failed)) << "the first boot";
    auto* page = shell.page<StartupErrorPage>();
    ASSERT_NE(page, nullptr);
    shell.storeFailsOddly = false;
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("retry")), Qt::LeftButton);
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));

    lock();
    shell.storeFailsOddly = true;
    shell.verification.outcome = FakeVerification::Outcome::pass;
    clickUnlock();
    EXPECT_TRUE(shell.settlesOn(VisibleState::failed)) << "the reload after unlocking";
}

TEST_F(AppStateTest, AutoLockRestartsOnKeyAndPointerPressesButNotOnPointerMovement)
{
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    // Worked with the fake clock: the deadline is now plus 60 s and the timer interval is 60000
    // ms. After 59 s, a pointer move keeps the first deadline, and a key press sets it to now plus
    // 60 s. A remaining time above 59000 ms shows that the timer restarted as well.
    setAutoLock(60);
    ASSERT_TRUE(shell.state().autoLock().deadline().has_value());
    const QDateTime first = *shell.state().autoLock().deadline();
    EXPECT_EQ(first, shell.clock.now().addSecs(60));
    EXPECT_TRUE(shell.state().autoLock().timer().isActive());
    EXPECT_EQ(shell.state().autoLock().timer().interval(), 60000);

    QWidget* workspace = shell.app->page();
    shell.clock.advance(59);
    QTest::mouseMove(workspace, QPoint(20, 20));
    EXPECT_EQ(*shell.state().autoLock().deadline(), first) << "moving the pointer is no activity";

    QTest::keyClick(workspace, Qt::Key_A);
    EXPECT_EQ(*shell.state().autoLock().deadline(), shell.clock.now().addSecs(60));
    EXPECT_GT(shell.state().autoLock().timer().remainingTime(), 59000);

    shell.clock.advance(30);
    // A press after another 30 s restarts the period again; setting 0 then removes the deadline
    // and stops the timer without locking.
    QTest::mouseClick(workspace, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(*shell.state().autoLock().deadline(), shell.clock.now().addSecs(60));

    setAutoLock(0);
    EXPECT_FALSE(shell.state().autoLock().deadline().has_value());
    EXPECT_FALSE(shell.state().autoLock().timer().isActive());
    EXPECT_EQ(shell.state().visible(), VisibleState::workspace);
}

TEST_F(AppStateTest, TheTimerLocksAndClosesTheRepository)
{
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    // A QPointer becomes null once the repository object is deleted, which is how the test sees it
    // was closed. One second of auto-lock fires a real timer, so up to 4 s are allowed.
    const QPointer<ListRepository> repository = shell.state().repository();
    setAutoLock(1);
    ASSERT_TRUE(shell.settlesOn(VisibleState::locked, 4000));
    EXPECT_NE(shell.page<LockPage>(), nullptr);
    EXPECT_TRUE(repository.isNull()) << "locking closes the repository";
    EXPECT_FALSE(shell.state().account()->hasMasterKey());
}

TEST_F(AppStateTest, ResumingAfterTheDeadlineLocksAtOnceAndBeforeItOnlySyncs)
{
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    // Deadline at 300 s. At 299 s becoming active does not lock; at 300 s becoming inactive does
    // not either, and only becoming active again at or past the deadline locks.
    setAutoLock(300);
    shell.clock.advance(299);
    applicationBecomes(Qt::ApplicationActive);
    EXPECT_EQ(shell.state().visible(), VisibleState::workspace);
    shell.clock.advance(1);
    applicationBecomes(Qt::ApplicationInactive);
    EXPECT_EQ(shell.state().visible(), VisibleState::workspace) << "only becoming active counts";
    applicationBecomes(Qt::ApplicationActive);
    EXPECT_TRUE(shell.settlesOn(VisibleState::locked));
}

TEST_F(AppStateTest, CancelledVerificationStaysLockedAndShowsNothingWhilePassingUnlocks)
{
    shell.verification.supported = true;
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    lock();

    shell.verification.outcome = FakeVerification::Outcome::cancel;
    clickUnlock();
    // A cancelled check is requested exactly once; the extra 50 ms give any late reaction time to
    // show up, yet the shell stays locked with no message. Passing restores the master key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.verification.requests == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(shell.state().visible(), VisibleState::locked);
    EXPECT_EQ(shownMessage(), QString());

    shell.verification.outcome = FakeVerification::Outcome::pass;
    clickUnlock();
    EXPECT_TRUE(shell.settlesOn(VisibleState::workspace));
    EXPECT_TRUE(shell.state().account()->hasMasterKey());
}

TEST_F(AppStateTest, LockWithoutAnOpenRepositoryDoesNothing)
{
    // Signed out, so no repository is open; lock() then changes neither the lock flag nor the
    // page.
    useBackend();
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
    EXPECT_NE(shell.page<AuthScreen>(), nullptr);
    runTask(shell.state().lock());
    EXPECT_FALSE(shell.state().locked());
    EXPECT_EQ(shell.state().visible(), VisibleState::signedOut);
}

TEST_F(AppStateTest, ASignInGivesOneReloadForTheCallbackAndTheEventTogether)
{
    useBackend();
    storeMasterKey();
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
    auto* screen = shell.page<AuthScreen>();
    ASSERT_NE(screen, nullptr);
    // Signing in through the form triggers both the auth callback and the session event; 100 ms
    // after settling the store has still opened once, so the two led to a single reload.
    QTest::keyClicks(screen->findChild<QLineEdit*>(QStringLiteral("email")), QString::fromUtf8(email));
    QTest::keyClicks(screen->findChild<QLineEdit*>(QStringLiteral("password")), QString::fromUtf8(password));
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("submit")), Qt::LeftButton);
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    QTest::qWait(100);
    EXPECT_EQ(shell.storeOpens, 1);
    EXPECT_EQ(shell.state().account()->userId(), userId);
}

TEST_F(AppStateTest, AWrongPasswordShowsItsSentenceAndTheRightOneUnlocks)
{
    // Without the system's check, Unlock asks for the account password. The wrong one is sent to
    // the token endpoint, refused with 400, and shown as a sentence while the shell stays locked.
    shell.verification.supported = false; // the account password unlocks
    openWithBackend();
    lock();
    clickUnlock();
    QDialog* prompt = passwordPrompt();
    ASSERT_NE(prompt, nullptr);
    answerPrompt(prompt, "wrong");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownMessage().isEmpty(); }));
    EXPECT_EQ(shownMessage(), QStringLiteral("Incorrect email or password."));
    EXPECT_EQ(shell.state().visible(), VisibleState::locked);

    clickUnlock();
    prompt = passwordPrompt();
    ASSERT_NE(prompt, nullptr);
    answerPrompt(prompt, password);
    EXPECT_TRUE(shell.settlesOn(VisibleState::workspace));
}

TEST_F(AppStateTest, UnavailableVerificationFallsBackToThePassword)
{
    shell.verification.supported = true;
    // The system's check is attempted once, reports itself unavailable, and the password prompt
    // follows.
    shell.verification.outcome = FakeVerification::Outcome::unavailable;
    openWithBackend();
    lock();
    clickUnlock();
    QDialog* prompt = passwordPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(shell.verification.requests, 1);
    answerPrompt(prompt, password);
    EXPECT_TRUE(shell.settlesOn(VisibleState::workspace));
}

TEST_F(AppStateTest, SigningOutWhileLockedClearsTheLock)
{
    openWithBackend();
    lock();
    // Signing out while locked ends on the sign-in screen with the lock flag cleared.
    runTask(shell.state().client()->auth().signOut());
    ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
    EXPECT_FALSE(shell.state().locked());
    EXPECT_NE(shell.page<AuthScreen>(), nullptr);
}

TEST_F(AppStateTest, AVaultReadPastItsLimitEndsOnTheStartupErrorPageAndRetryWorks)
{
    // The vault request is held past the 300 ms limit, so sign-in ends on the error page. After
    // Retry the vault is answered; the account has one but no key is stored, so the shell shows
    // the vault screen without the missing-vault flag.
    shell.vaultLimit = std::chrono::milliseconds(300);
    useBackend();
    backend.holdVault = true;
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
    runTask(shell.state().client()->auth().signIn(QString::fromUtf8(email), QString::fromUtf8(password)));
    ASSERT_TRUE(shell.settlesOn(VisibleState::failed));
    ASSERT_NE(shell.page<StartupErrorPage>(), nullptr);

    backend.holdVault = false;
    QTest::mouseClick(shell.app->page()->findChild<QPushButton*>(QStringLiteral("retry")), Qt::LeftButton);
    ASSERT_TRUE(shell.settlesOn(VisibleState::vault));
    EXPECT_FALSE(shell.state().vaultMissing());
    EXPECT_NE(shell.page<VaultScreen>(), nullptr);
}

TEST_F(AppStateTest, ThemeAndLanguagePreferencesApplyAtOnceAndTheLockPageFollowsTheSystem)
{
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    // Both preferences apply without a restart: German locale, the dark palette's window colour,
    // the translated accessible name of the lock button, and the toolkit's own texts in German.
    runTask(shell.state().repository()->setPreference("theme", "dark"));
    runTask(shell.state().repository()->setPreference("language", "de"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.app->locale().language() == QLocale::German; }));
    EXPECT_EQ(shell.app->palette().color(QPalette::Window), QColor(0xFF191F1B));
    auto* lockNow = shell.app->page()->findChild<QPushButton*>(QStringLiteral("lockNow"));
    ASSERT_NE(lockNow, nullptr);
    EXPECT_EQ(lockNow->accessibleName(), QStringLiteral("Jetzt sperren"));
    // The toolkit's own texts follow in German.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

    lock(); // no account preferences while locked: the system's theme and language
    EXPECT_NE(shell.app->locale().language(), QLocale::German);
    // The light palette's window colour and English texts return while locked.
    EXPECT_EQ(shell.app->palette().color(QPalette::Window), QColor(0xFFFAF9F5));
    EXPECT_EQ(shell.app->page()->findChild<QPushButton*>(QStringLiteral("unlock"))->text(), QStringLiteral("Unlock"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

TEST_F(AppStateTest, ADeviceWhoseAccessWasRevokedIsSignedOutAloneAndToldWhy)
{
    backend.revoked = true;
    // The workspace opens, the first snapshot is refused as device_required, and the shell signs
    // out. The stored key is removed, exactly one logout goes out with the local scope, and the
    // sign-in screen explains why.
    openWithBackend();
    ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
    EXPECT_FALSE(shell.state().client()->auth().signedIn());
    EXPECT_FALSE(shell.store.values().count(QStringLiteral("master.") + QString::fromStdString(userId)))
        << "the revoked device forgets its key";
    const auto logouts = shell.server->requestsTo(QStringLiteral("/auth/v1/logout"));
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].target, "/auth/v1/logout?scope=local") << "the device that revoked it was signed out too";
    const auto status = [&] { return shell.page<AuthScreen>()->findChild<QLabel*>(QStringLiteral("status")); };
    EXPECT_TRUE(status()->isVisibleTo(shell.page<AuthScreen>()));
    EXPECT_EQ(status()->text(), QStringLiteral("This device was removed from your account. Sign in again to use it."));

    // Said once: a later plain sign-out says nothing.
    backend.revoked = false;
    // The key is stored again because the revoked device removed it; without it sign-in would stop
    // at the vault screen instead of the workspace.
    storeMasterKey();
    runTask(shell.state().client()->auth().signIn(QString::fromUtf8(email), QString::fromUtf8(password)));
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    runTask(shell.state().client()->auth().signOut());
    ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
    // The removal notice appears once; after a later ordinary sign-out the status label is hidden.
    EXPECT_FALSE(status()->isVisibleTo(shell.page<AuthScreen>()));
}

TEST_F(AppStateTest, AnAccountWithoutAVaultGetsTheSetUpVariant)
{
    useBackend();
    // A null vault answer leads to the set-up variant: the create-words button exists and the pair
    // button does not.
    backend.noVault = true;
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
    runTask(shell.state().client()->auth().signIn(QString::fromUtf8(email), QString::fromUtf8(password)));
    ASSERT_TRUE(shell.settlesOn(VisibleState::vault));
    EXPECT_TRUE(shell.state().vaultMissing());
    ASSERT_NE(shell.page<VaultScreen>(), nullptr);
    EXPECT_NE(shell.app->page()->findChild<QPushButton*>(QStringLiteral("createWords")), nullptr);
    EXPECT_EQ(shell.app->page()->findChild<QPushButton*>(QStringLiteral("pair")), nullptr);
}

TEST_F(AppStateTest, ClosingTheWindowWhileTheStoreOpensLeavesNothingBehind)
{
    // The store takes 200 ms to open. The shell is stopped while it is opening, and waiting 400 ms
    // lets that open finish after the app is gone; the test passes if that finishing does not
    // crash.
    shell.storeDelay = std::chrono::milliseconds(200);
    shell.launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.storeOpens == 1; }));
    shell.stop();
    QTest::qWait(400); // the store finishes opening after the app is gone
    SUCCEED();
}

TEST_F(AppStateTest, ShutdownRemovesThePageAndClosesTheOpenAccount)
{
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    const QPointer<ListRepository> repository = shell.state().repository();
    Account* account = shell.state().account();
    // After shutdown the page is removed, the repository is deleted, the key is wiped and the
    // auto-lock timer is stopped.
    runTask(shell.app->shutdown());
    EXPECT_EQ(shell.app->page(), nullptr);
    EXPECT_TRUE(repository.isNull());
    EXPECT_FALSE(account->hasMasterKey()) << "closing wipes the key";
    EXPECT_FALSE(shell.state().autoLock().timer().isActive());
}

TEST_F(AppStateTest, ShutdownWhileTheStoreOpensWaitsForItAndClosesWhatItOpened)
{
    shell.storeDelay = std::chrono::milliseconds(200);
    shell.launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.storeOpens == 1; }));
    // Shutdown called while the store is still opening must wait for that open, then close the
    // account it produced and wipe its key before returning.
    runTask(shell.app->shutdown());
    EXPECT_EQ(shell.state().repository(), nullptr) << "shutdown returned with an account open";
    ASSERT_NE(shell.state().account(), nullptr);
    EXPECT_FALSE(shell.state().account()->hasMasterKey()) << "the key is wiped before shutdown ends";
}

TEST_F(AppStateTest, ShutdownDuringASyncEndsTheRequestAndClosesTheAccount)
{
    openWithBackend();
    bool holdSnapshot = true;
    // Replaces the handler: snapshot requests are held and never answered, and everything else
    // still goes to AccountBackend.
    shell.server->handler = [&](const FakeRequest& request) {
        if (holdSnapshot && request.path() == QStringLiteral("/rest/v1/rpc/pw_snapshot"))
            return FakeAnswer::held();
        return backend.answer(request);
    };
    ListRepository* repository = shell.state().repository();
    Account* account = shell.state().account();
    repository->syncSoon();
    // Waits until the sync's snapshot request has reached the server, so shutdown starts with a
    // request in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.server->requestsTo(QStringLiteral("/rest/v1/rpc/pw_snapshot")).empty(); }));

    bool done = false;
    // A capture-less coroutine lambda taking arguments: parameters are stored in the coroutine
    // frame, whereas captures would belong to the temporary lambda object, which is destroyed at
    // the end of this statement. It sets done when shutdown finishes, so the test can poll instead
    // of blocking.
    auto closing = [](QCoro::Task<> shutdown, bool& finished) -> QCoro::Task<> {
        co_await std::move(shutdown);
        finished = true;
    }(shell.app->shutdown(), done);
    // Well before the snapshot's own 7-second limit: the request was ended, not waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000)) << "shutdown waited for the network";
    // Awaited to completion so the wrapper finishes before the checks and before done goes out of
    // scope.
    runTask(std::move(closing));
    EXPECT_EQ(shell.state().repository(), nullptr);
    EXPECT_FALSE(account->hasMasterKey());
}

TEST_F(AppStateTest, LocalModeWithoutTheSystemsCheckNeverPretendsToLock)
{
    // Local mode without the system's check: canLock is false, the auto_lock preference starts no
    // timer and lock() leaves the workspace. Settings shows the noLock explanation instead of the
    // lock button and the auto-lock control.
    shell.verification.supported = false;
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    EXPECT_FALSE(shell.state().canLock());
    runTask(shell.state().repository()->setPreference("auto_lock", 60));
    EXPECT_FALSE(shell.state().autoLock().timer().isActive());
    runTask(shell.state().lock());
    EXPECT_EQ(shell.state().visible(), VisibleState::workspace);
    shell.state().router().go(QStringLiteral("/settings"));
    QWidget* page = shell.app->page();
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("lockNow")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("autoLock")), nullptr);
    auto* why = page->findChild<QLabel*>(QStringLiteral("noLock"));
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->text().startsWith(QStringLiteral("Locking is not available here")));
}

TEST_F(AppStateTest, ALockThatFallsDueWhileAReloadIsPendingIsNeverLost)
{
    shell.start();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    setAutoLock(300);

    // The timer fires while a reload waits to run.
    shell.state().reload();
    shell.state().lock();
    runTask(shell.state().reload()); // every reload queued so far has run
    ASSERT_EQ(shell.state().visible(), VisibleState::locked);

    shell.verification.outcome = FakeVerification::Outcome::pass;
    clickUnlock();
    ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
    runTask(shell.state().reload());
    ASSERT_EQ(shell.state().visible(), VisibleState::workspace);
    // After unlocking, becoming active does not lock, so the deadline from before the lock no
    // longer counts.
    applicationBecomes(Qt::ApplicationActive);
    QTest::qWait(20);
    EXPECT_EQ(shell.state().visible(), VisibleState::workspace) << "the deadline of the period before locking is gone";

    // The deadline passes while a reload is under way, and the window comes back.
    shell.clock.advance(300);
    shell.state().reload();
    applicationBecomes(Qt::ApplicationActive);
    EXPECT_TRUE(shell.settlesOn(VisibleState::locked));
}
