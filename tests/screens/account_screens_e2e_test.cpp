// The sign-in and vault screens of a whole app (the shell) over the real server: a sign-up confirmed by the mailed
// link, and a second installation joining by pairing (code read from the QR code, or the code as text) or by the
// recovery words.
#include "client_e2e_support.h"
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "features/auth/auth_screen.h"
#include "features/auth/vault_screen.h"
#include "shell/shell_fixture.h"
#include "support/backend_client.h"
#include "support/qr_reader.h"
#include "support/run_task.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <regex>

using namespace pw;
using namespace pw::e2e;
using Http = pws::test::BackendClient;

namespace {

// A whole app over the fixture's server, with a keyring and data folder of its own; `keyring` is what the keyring
// already holds (another installation's, to continue it here).
struct App : test::Shell {
    // Writes a clone of each given keyring entry into the shell's store, points the backend at the
    // fixture's server, and only then starts, so the app sees that keyring from its first moment.
    explicit App(const std::map<QString, SecretBytes>& keyring = {})
    {
        for (const auto& [key, value] : keyring)
            test::runTask(store.write(key, value.clone()));
        backend = configFor(fixtureBase());
        start();
    }
    // Searches only the currently shown page and gives nullptr when there is none.
    template <typename T = QPushButton> T* find(const char* name)
    {
        return app->page() ? app->page()->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // Requires the signed-out screen within 10 s. It types the email and password, submits with
    // Return, and requires the vault screen within 10 s.
    void signIn(const Json& account)
    {
        ASSERT_TRUE(settlesOn(VisibleState::signedOut, 10000));
        QTest::keyClicks(find<QLineEdit>("email"), QString::fromStdString(account["email"].get<std::string>()));
        QTest::keyClicks(find<QLineEdit>("password"), QString::fromStdString(account["password"].get<std::string>()));
        QTest::keyClick(find<QLineEdit>("password"), Qt::Key_Return);
        ASSERT_TRUE(settlesOn(VisibleState::vault, 10000));
    }
};

} // namespace

TEST(AccountScreens, ASignUpOnTheScreenIsConfirmedByTheMailedLinkAndSignsIn)
{
    App app;
    ASSERT_TRUE(app.settlesOn(VisibleState::signedOut, 10000));
    roomForMail();
    const std::string email = Http::uniqueEmail();
    QTest::mouseClick(app.find("register"), Qt::LeftButton);
    QTest::keyClicks(app.find<QLineEdit>("email"), QString::fromStdString(email));
    QTest::keyClicks(app.find<QLineEdit>("password"), QStringLiteral("correct horse battery"));
    QTest::keyClicks(app.find<QLineEdit>("confirmation"), QStringLiteral("correct horse battery"));
    QTest::keyClick(app.find<QLineEdit>("confirmation"), Qt::Key_Return);
    // Submitting the sign-up switches the auth screen to its confirm mode.
    ASSERT_TRUE(waitUntil([&] { return app.page<AuthScreen>()->mode() == AuthScreen::Mode::confirm; }, 10s));

    // The mailed link, opened in a browser, sends the browser on to the app; the app takes that link over.
    std::smatch found;
    const std::string mail = Http::lastMailTo(email);
    // Group 1 keeps the part after /auth/v1, starting at /verify?, so the request below goes
    // through the test client's own base.
    ASSERT_TRUE(std::regex_search(mail, found, std::regex(R"(http://\S+/auth/v1(/verify\?\S+))"))) << mail;
    const auto opened = Http().request("GET", "/auth/v1" + found[1].str(), {}, { { "apikey", "" } });
    // The server answers the link with a 303; its Location header is the app link that the browser
    // would be sent on to.
    ASSERT_EQ(opened.status, 303);
    app.app->openLink(QString::fromStdString(opened.headers.at("location")));
    ASSERT_TRUE(app.settlesOn(VisibleState::vault, 10000)) << "the link did not sign in";
    // The new account is signed in but has no vault yet.
    EXPECT_TRUE(app.state().vaultMissing());
    EXPECT_EQ(app.state().client()->auth().email(), email);
}

TEST(AccountScreens, ASecondInstallationJoinsByPairingWithTheCodeFromItsQrCodeOrAsText)
{
    const Json account = confirmedAccount();
    Node first;
    first.firstDevice(account);
    // Each pass uses a fresh second installation that signs in and asks to pair.
    for (const bool fromQr : { true, false }) {
        SCOPED_TRACE(fromQr ? "code read from the QR code" : "code copied as text");
        App second;
        second.signIn(account);
        QTest::mouseClick(second.find("pair"), Qt::LeftButton);
        auto* screen = second.page<VaultScreen>();
        ASSERT_TRUE(waitUntil([&] { return !screen->pairingCode().isEmpty(); }, 10s));
        QString code;
        if (fromQr) {
            // The QR code is decoded from a grab of the widget; exactly one code, starting with
            // the pemberwick-pairing: prefix, is expected.
            const auto read = test::readQrCodes(second.find<QWidget>("pairingQr")->grab().toImage());
            ASSERT_EQ(read.size(), 1u);
            ASSERT_EQ(read[0].rfind("pemberwick-pairing:", 0), 0u);
            code = QString::fromStdString(read[0]); // the approver takes the prefix as well
        } else {
            // Opens the manual section, then copies the code; Board keeps it in `value`.
            QTest::mouseClick(second.find("manualTransferHeader"), Qt::LeftButton);
            QTest::mouseClick(second.find("copyCode"), Qt::LeftButton);
            code = second.clipboard.value;
        }
        // Checking before any approval must leave the installation on the vault screen.
        screen->checkApproval(); // before approval: nothing yet
        ASSERT_TRUE(waitUntil([&] { return !screen->checking(); }, 10s));
        EXPECT_EQ(second.state().visible(), VisibleState::vault);
        if (fromQr) {
            // The first device approves the code directly through its account.
            finish(first.device.account().approve(code));
        } else {
            // The unlocked installation approves in its settings: the code, the device it names, the consent.
            App approver(first.device.store().values());
            ASSERT_TRUE(approver.settlesOn(VisibleState::workspace, 15000));
            approver.state().router().go(QStringLiteral("/settings"));
            QTest::mouseClick(approver.find("enterPairingCode"), Qt::LeftButton);
            QDialog* ask = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] { return (ask = approver.window->findChild<QDialog*>("askTextDialog")) && ask->isVisible(); },
                10s));
            auto* field = ask->findChild<QPlainTextEdit*>("askTextField");
            ASSERT_NE(field, nullptr);
            field->setPlainText(code);
            QTest::mouseClick(ask->findChild<QPushButton*>("askTextContinue"), Qt::LeftButton);
            QDialog* consent = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] {
                    return (consent = approver.window->findChild<QDialog*>("confirmDialog")) && consent->isVisible();
                },
                10s));
            bool named = false;
            for (QLabel* label : consent->findChildren<QLabel*>())
                named = named || label->text() == QStringLiteral("Allow test-host (linux) to access your vault.");
            EXPECT_TRUE(named) << "the consent names the new device";
            QTest::mouseClick(consent->findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil(
                [&] {
                    auto* bar = approver.window->findChild<QLabel*>("transientMessage");
                    return bar
                        && bar->text()
                        == QStringLiteral("Device approved. The new device opens your lists automatically.");
                },
                15s));
        }
        // Checking again after the approval must open the workspace.
        screen->checkApproval();
        ASSERT_TRUE(second.settlesOn(VisibleState::workspace, 15000)) << "the approved device did not open";
        EXPECT_TRUE(second.state().account()->hasMasterKey());
    }
}

TEST(AccountScreens, ASecondInstallationRecoversWithTheWords)
{
    const Json account = confirmedAccount();
    Node first;
    first.firstDevice(account);
    App second;
    second.signIn(account);
    QTest::mouseClick(second.find("noDeviceHeader"), Qt::LeftButton);
    auto* words = second.find<QPlainTextEdit>("words");
    // The first recovery word is swapped for "zoo" while the rest stay: section(' ', 1) drops the
    // first word. This wrong set must leave the vault screen in place.
    words->setPlainText(QStringLiteral("zoo ")
        + QString::fromUtf8(first.words.text().data(), static_cast<qsizetype>(first.words.size()))
              .section(QLatin1Char(' '), 1));
    QTest::mouseClick(second.find("recover"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !second.page<VaultScreen>()->busy(); }, 15s));
    EXPECT_EQ(second.state().visible(), VisibleState::vault) << "wrong words unlocked";
    // With a line break and extra blanks, as pasted from a note.
    QString pasted = QString::fromUtf8(first.words.text().data(), static_cast<qsizetype>(first.words.size()));
    // Every single space becomes two spaces and a line break, so "a b" turns into "a  \nb".
    pasted.replace(QStringLiteral(" "), QStringLiteral("  \n"));
    words->setPlainText(pasted);
    QTest::mouseClick(second.find("recover"), Qt::LeftButton);
    ASSERT_TRUE(second.settlesOn(VisibleState::workspace, 15000));
}

namespace {

// Waits up to 10 s and checks again afterwards, because waitUntil may have timed out; it gives
// nullptr unless a visible dialog was found.
QDialog* openDialog(QWidget& window, const char* name)
{
    QDialog* found = nullptr;
    waitUntil([&] { return (found = window.findChild<QDialog*>(name)) && found->isVisible(); }, 10s);
    return found && found->isVisible() ? found : nullptr;
}

// Types the account's password into the text prompt and submits with Return.
void answerPassword(QWidget& window, const Json& account)
{
    QDialog* prompt = openDialog(window, "askTextDialog");
    ASSERT_NE(prompt, nullptr);
    auto* field = prompt->findChild<QLineEdit*>("askTextField");
    QTest::keyClicks(field, QString::fromStdString(account["password"].get<std::string>()));
    QTest::keyClick(field, Qt::Key_Return);
}

void accept(QWidget& window, const char* dialog, const char* button)
{
    QDialog* found = openDialog(window, dialog);
    ASSERT_NE(found, nullptr) << dialog;
    QTest::mouseClick(found->findChild<QPushButton*>(button), Qt::LeftButton);
}

} // namespace

TEST(AccountSettings, DeletingTheAccountTakesThePasswordThenErasesEverythingAndSignsOut)
{
    const Json account = confirmedAccount();
    Node first, other;
    first.firstDevice(account);
    other.laterDevice(account, first.words);
    // Two installations of one account are open; one deletes the account, and the other must
    // notice it later.
    App app(first.device.store().values());
    ASSERT_TRUE(app.settlesOn(VisibleState::workspace, 15000));
    App elsewhere(other.device.store().values());
    ASSERT_TRUE(elsewhere.settlesOn(VisibleState::workspace, 15000));
    app.state().router().go(QStringLiteral("/settings"));
    // Deleting first asks for confirmation, then for the password.
    QTest::mouseClick(app.find("deleteAccount"), Qt::LeftButton);
    accept(*app.window, "confirmDialog", "confirmAccept");
    answerPassword(*app.window, account); // always the password, though the system could verify
    ASSERT_TRUE(app.settlesOn(VisibleState::signedOut, 15000));
    ASSERT_NE(app.find<QLabel>("status"), nullptr);
    EXPECT_EQ(app.find<QLabel>("status")->text(), QStringLiteral("Your account was deleted."));
    // The other installation learns it at its next request, and says why it signed out.
    elsewhere.state().repository()->syncSoon();
    ASSERT_TRUE(elsewhere.settlesOn(VisibleState::signedOut, 15000));
    ASSERT_NE(elsewhere.find<QLabel>("status"), nullptr);
    EXPECT_TRUE(elsewhere.find<QLabel>("status")->text().startsWith(QStringLiteral("You were signed out:")));
    // No keyring entry whose key starts with master. may remain.
    for (const auto& [key, value] : app.store.values())
        EXPECT_FALSE(key.startsWith(QStringLiteral("master."))) << "the master key stayed";
    // A password sign-in for the deleted account must be refused with 400.
    const auto again = Http().post(
        "/auth/v1/token?grant_type=password", { { "email", account["email"] }, { "password", account["password"] } });
    EXPECT_EQ(again.status, 400) << "the deleted account still signs in";
}

TEST(AccountSettings, ARevokedDeviceStopsAndNewWordsReplaceTheOldOnes)
{
    const Json account = confirmedAccount();
    Node first, other;
    first.firstDevice(account);
    other.laterDevice(account, first.words);
    other.openLists(false);
    App app(first.device.store().values());
    ASSERT_TRUE(app.settlesOn(VisibleState::workspace, 15000));
    app.state().router().go(QStringLiteral("/settings"));

    // The other installation, revoked from the devices dialog, erases itself at its next sync.
    QTest::mouseClick(app.find("manageDevices"), Qt::LeftButton);
    // A QPointer becomes null if the dialog is deleted, so the wait below is still valid when the
    // revocation removes the dialog.
    const QPointer<QDialog> devices = openDialog(*app.window, "devicesDialog");
    ASSERT_NE(devices, nullptr);
    // Exactly one row offers revoke and rename buttons.
    ASSERT_EQ(devices->findChildren<QToolButton*>("revokeDevice").size(), 1);
    ASSERT_EQ(devices->findChildren<QToolButton*>("renameDevice").size(), 1);
    QTest::mouseClick(devices->findChildren<QToolButton*>("revokeDevice")[0], Qt::LeftButton);
    accept(*app.window, "confirmDialog", "confirmAccept");
    ASSERT_TRUE(
        waitUntil([&] { return !devices || devices->isHidden(); }, 10s)) << "the dialog stayed after the revocation";
    // The revoked installation finds out at its sync, marks itself revoked, and drops its master
    // key.
    finish(other.lists().sync());
    EXPECT_TRUE(other.lists().revoked());
    EXPECT_FALSE(other.device.account().hasMasterKey());

    // New words: shown, confirmed, then only they recover.
    QTest::mouseClick(app.find("renewWords"), Qt::LeftButton);
    answerPassword(*app.window, account);
    accept(*app.window, "confirmDialog", "confirmAccept");
    QDialog* shown = openDialog(*app.window, "wordsDialog");
    ASSERT_NE(shown, nullptr);
    const QStringList words = test::wordsShown(*shown);
    // The renewed words come as 24 entries.
    ASSERT_EQ(words.size(), 24);
    QTest::mouseClick(shown->findChild<QPushButton*>("wordsDialogAccept"), Qt::LeftButton);
    QDialog* ask = openDialog(*app.window, "askTextDialog");
    ASSERT_NE(ask, nullptr);
    // Answers the check with the words at positions 5, 12 and 22, joined by blanks.
    QTest::keyClicks(ask->findChild<QLineEdit*>("askTextField"), words[4] + " " + words[11] + " " + words[21]);
    QTest::keyClick(ask->findChild<QLineEdit*>("askTextField"), Qt::Key_Return);
    // A fresh installation waits until the vault's revision is above 1, which shows the renewal
    // reached the server.
    Node later;
    later.device.signIn(account);
    later.device.open();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !failureOf(later.device.account().vaultInfo())
                && finish(later.device.account().vaultInfo())->value("revision", 0) > 1;
        },
        15s))
        << "the words were not renewed";
    // The old words must fail, and the new ones must recover the master key.
    EXPECT_NE(failureOf(later.device.account().recover(first.words.clone())), nullptr) << "the old words still work";
    finish(later.device.account().recover(SecretBytes::copyOf(words.join(QLatin1Char(' ')).toStdString())));
    EXPECT_TRUE(later.device.account().hasMasterKey());
}

TEST(AccountSettings, ARevokedInstallationSignsOutAloneAndSaysWhy)
{
    const Json account = confirmedAccount();
    Node first, other;
    first.firstDevice(account);
    other.laterDevice(account, first.words);
    App app(other.device.store().values());
    ASSERT_TRUE(app.settlesOn(VisibleState::workspace, 15000));

    // The first device revokes the one whose keyring the app was started with.
    finish(first.device.account().vault("revoke", { { "id", other.device.account().device() } }));
    // The revocation reaches the app only when its next sync runs.
    app.state().repository()->syncSoon();
    ASSERT_TRUE(app.settlesOn(VisibleState::signedOut, 15000));
    const auto* status = app.find<QLabel>("status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("This device was removed from your account. Sign in again to use it."));

    // The device that revoked it goes on: its next request is served.
    const Json devices = finish(first.device.account().vault("devices", Json::object()));
    // The revoking device is still served: its device list request succeeds and returns two
    // entries.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_TRUE(first.device.auth().signedIn());
}
