// The settings pane through its widgets: what each account kind shows, the identity check before loosening the
// lock, and the export of the user's own lists to a file.
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/common/base64.h"
#include "core/security/secret_bytes.h"
#include "core/sync/list_repository.h"
#include "shell_fixture.h"
#include "support/run_task.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::FakeAnswer;
using pw::test::FakeRequest;
using pw::test::FakeVerification;
using pw::test::runTask;

namespace {

// The account the token answer signs in as; the master key below is stored under a name built from
// it.
const std::string userId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

class SettingsTest : public ::testing::Test {
protected:
    test::Shell shell;

    // Local mode, or an account of a stand-in backend whose vault is unlocked on this device.
    void open(bool signedIn)
    {
        // Only the signed-in kind needs a server; local mode starts with no backend at all.
        if (signedIn) {
            shell.server = std::make_unique<test::FakeBackendServer>();
            shell.server->handler = [](const FakeRequest& request) {
                const QString path = request.path();
                if (path == QStringLiteral("/auth/v1/token")) {
                    // Any password but "correct horse" gets invalid_credentials, which the pane
                    // later shows as "Incorrect email or password."
                    if (request.json().value("password", "") != "correct horse")
                        return FakeAnswer::json(400, Json { { "error_code", "invalid_credentials" } });
                    return FakeAnswer::json(200, test::authSession("a", "r", userId, "ada@example.org"));
                }
                // The vault procedure answers per p_action: read returns empty envelope and key
                // objects, recover_challenge a nonce; other actions fall through to the empty
                // answer below.
                if (path == QStringLiteral("/rest/v1/rpc/pw_vault")) {
                    const std::string action = request.json().value("p_action", "");
                    if (action == "read")
                        return FakeAnswer::json(
                            200, Json { { "envelope", Json::object() }, { "public_keys", Json::object() } });
                    if (action == "recover_challenge")
                        return FakeAnswer::json(200, Json { { "nonce", "n" } });
                }
                // An empty snapshot at revision 1, so the workspace opens with no lists to sync.
                if (path == QStringLiteral("/rest/v1/rpc/pw_snapshot"))
                    return FakeAnswer::json(200,
                        Json { { "revision", 1 }, { "lists", Json::array() }, { "items", Json::array() },
                            { "personal", Json::array() }, { "invitations", Json::array() } });
                return FakeAnswer::json(200, Json());
            };
            // Storing a random 32-byte key under this account before start lets the sign-in reach
            // the workspace rather than the vault screen.
            runTask(shell.store.write(QStringLiteral("master.") + QString::fromStdString(userId),
                base64EncodeSecret(SecretBytes::random(32).view())));
        }
        shell.start();
        if (signedIn) {
            // No session is stored yet, so the signed-in kind first settles signed out and only
            // then signs in.
            ASSERT_TRUE(shell.settlesOn(VisibleState::signedOut));
            runTask(shell.state().client()->auth().signIn(
                QStringLiteral("ada@example.org"), QStringLiteral("correct horse")));
        }
        ASSERT_TRUE(shell.settlesOn(VisibleState::workspace));
        showSettings();
    }
    void showSettings() { shell.state().router().go(QStringLiteral("/settings")); }
    // Searches only inside the settings pane, so it gives null for rows that exist elsewhere or
    // when the pane is not shown.
    template <typename T = QWidget> T* find(const char* name)
    {
        QWidget* settings = shell.app->page()->findChild<QWidget*>(QStringLiteral("settingsView"));
        return settings ? settings->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // Waits for the named dialog to become visible, giving null if it never does within the wait.
    QDialog* dialog(const char* name)
    {
        QDialog* found = nullptr;
        const bool open = QTest::qWaitFor([&] {
            found = shell.window->findChild<QDialog*>(QLatin1String(name));
            return found && found->isVisible();
        });
        return open ? found : nullptr;
    }
    // An empty string when the bar is hidden, so a stale text of a hidden bar does not count as a
    // message.
    QString message()
    {
        auto* bar = shell.window->findChild<QLabel*>(QStringLiteral("transientMessage"));
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    // The stored auto-lock value in seconds, or a null Json when nothing was stored.
    Json autoLock() { return shell.state().repository()->preferences().value("auto_lock", Json()); }
    // setCurrentIndex alone does not emit activated, which Qt sends only for user picks, so the
    // signal is emitted by hand to act as a user.
    void choose(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

} // namespace

TEST_F(SettingsTest, EachAccountKindShowsItsRows)
{
    const char* always[]
        = { "theme", "language", "autoLock", "lockNow", "exportOwned", "encryptedStorage", "website", "terms" };
    const char* signedInOnly[]
        = { "mySafetyCode", "manageDevices", "enterPairingCode", "renewWords", "signOut", "deleteAccount" };
    for (const bool signedIn : { false, true }) {
        SCOPED_TRACE(signedIn ? "signed in" : "local mode");
        // After the swap, `fresh` owns the previous folder and removes it at the end of the
        // iteration, so the second kind starts with no data of the first.
        test::Shell fresh;
        std::swap(shell.directory, fresh.directory); // a clean data folder for each kind
        // Stops the app of the previous iteration; on the first pass there is none and stop
        // returns at once.
        shell.stop();
        shell.verification.supported = true;
        open(signedIn);
        for (const char* name : always)
            EXPECT_NE(find(name), nullptr) << name;
        for (const char* name : signedInOnly)
            EXPECT_EQ(find(name) != nullptr, signedIn) << name;
        auto* storage = find<QPushButton>("encryptedStorage");
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->accessibleDescription(),
            signedIn ? QStringLiteral("List contents are encrypted on this device before syncing.")
                     : QStringLiteral("Local mode. Lists are encrypted and stored on this device."));
        // Neither kind has created a list, so export has nothing to write and stays disabled.
        EXPECT_FALSE(find<QPushButton>("exportOwned")->isEnabled()) << "nothing of one's own to export yet";
        EXPECT_EQ(find<QComboBox>("autoLock")->width(), 132);
    }
}

TEST_F(SettingsTest, LooseningTheLockTakesTheIdentityCheckAndOffNeverDoes)
{
    shell.verification.supported = true;
    open(false);
    auto* box = find<QComboBox>("autoLock");
    // Index 2 is stored as 300 seconds and took one identity check.
    choose(box, 2); // 5 minutes
    ASSERT_TRUE(QTest::qWaitFor([&] { return autoLock() == 300; }));
    EXPECT_EQ(shell.verification.requests, 1);

    shell.verification.outcome = FakeVerification::Outcome::cancel;
    choose(find<QComboBox>("autoLock"), 3);
    // The cancelled check is awaited first, then a short pause gives any wrongful store time to
    // happen before the value is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.verification.requests == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(autoLock(), 300) << "a cancelled check stored the choice";
    // The box is looked up again, as the pane may have rebuilt it, and must show the index of the
    // value still stored.
    EXPECT_EQ(find<QComboBox>("autoLock")->currentIndex(), 2) << "the drop-down shows what is stored";

    // Off (index 0) is stored as 0 without a third check, since the request count stays at 2.
    choose(find<QComboBox>("autoLock"), 0); // Off
    ASSERT_TRUE(QTest::qWaitFor([&] { return autoLock() == 0; }));
    EXPECT_EQ(shell.verification.requests, 2);
}

TEST_F(SettingsTest, WithoutTheSystemsCheckTheAccountPasswordProvesTheUser)
{
    shell.verification.supported = true;
    // With the system check unavailable, the choice falls back to a password prompt against the
    // account.
    shell.verification.outcome = FakeVerification::Outcome::unavailable;
    open(true);
    for (const char* typed : { "wrong", "correct horse" }) {
        SCOPED_TRACE(typed);
        // Index 1 is stored as 60 seconds; the loop tries a wrong password first, then the right
        // one in a new prompt.
        choose(find<QComboBox>("autoLock"), 1);
        QDialog* prompt = dialog("askTextDialog");
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Change auto-lock")) << "the prompt says what it is for";
        auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("askTextField"));
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, QString::fromLatin1(typed));
        QTest::keyClick(field, Qt::Key_Return);
        // After a wrong password the message appears and 60 is not stored; the next pass opens the
        // prompt again.
        if (std::string(typed) == "wrong") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !message().isEmpty(); }));
            EXPECT_EQ(message(), QStringLiteral("Incorrect email or password."));
            EXPECT_NE(autoLock(), 60);
        }
    }
    // Only the proven password leads to 60 being stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return autoLock() == 60; }));
    // A proven password also registers this device again.
    EXPECT_FALSE(shell.server->requestsTo(QStringLiteral("/rest/v1/rpc/pw_vault")).empty());

    // Where the system cannot check its user at all (a user without a password), Lock now asks for the account
    // password under its own name, and locks.
    shell.verification.supported = false;
    // Lock now, with the system unable to check at all, also asks for the account password.
    QTest::mouseClick(find<QPushButton>("lockNow"), Qt::LeftButton);
    QDialog* prompt = dialog("askTextDialog");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Lock Pemberwick now"));
    QTest::keyClicks(prompt->findChild<QLineEdit*>(QStringLiteral("askTextField")), QStringLiteral("correct horse"));
    QTest::keyClick(prompt->findChild<QLineEdit*>(QStringLiteral("askTextField")), Qt::Key_Return);
    EXPECT_TRUE(shell.settlesOn(VisibleState::locked));
}

TEST_F(SettingsTest, OwnListsAreExportedAsIndentedJsonAndACancelledOrFailedSaveLeavesNoFile)
{
    shell.verification.supported = true;
    open(false);
    ListRepository& repository = *shell.state().repository();
    // The extra "kept" field and the item fields go into the export as given, in the order they
    // were created.
    runTask(repository.create({ { "name", "Markt" }, { "color", 1 }, { "position", 0 }, { "kept", "as is" } },
        { { { "name", "Äpfel" }, { "quantity", 6 }, { "position", 0 } },
            { { "name", "Brot" }, { "done", true }, { "position", 1 } } }));
    // A second list is created and deleted at once; the expected file holds only the first.
    runTask(repository.create({ { "name", "Weg" }, { "position", 1 } }, {}));
    runTask(repository.listAction("list_delete", repository.lists()[1].id()));
    // The pane is shown again and the test waits until the export button is enabled with lists
    // present.
    showSettings();
    auto* exportOwned = find<QPushButton>("exportOwned");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (exportOwned = find<QPushButton>("exportOwned")) && exportOwned->isEnabled(); }));

    const QString path = shell.directory.filePath(QStringLiteral("export.json"));
    // Each export sets what the file chooser answers (nullopt acts as a cancelled save), clicks
    // export, accepts the confirmation and waits briefly for any write.
    const auto exportTo = [&](std::optional<QString> answer) {
        shell.files.answer = answer;
        QTest::mouseClick(find<QPushButton>("exportOwned"), Qt::LeftButton);
        QDialog* confirm = dialog("confirmDialog");
        ASSERT_NE(confirm, nullptr);
        QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("confirmAccept")), Qt::LeftButton);
        QTest::qWait(100);
    };
    exportTo(std::nullopt);
    EXPECT_FALSE(QFile::exists(path)) << "a cancelled save wrote a file";
    // A path inside a folder that does not exist makes the save fail; the message says so and no
    // file appears.
    exportTo(shell.directory.filePath(QStringLiteral("missing-folder/export.json")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message().isEmpty(); }));
    EXPECT_EQ(message(), QStringLiteral("The file could not be saved."));
    EXPECT_FALSE(QFile::exists(shell.directory.filePath(QStringLiteral("missing-folder/export.json"))));

    exportTo(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds two-space indented JSON ending in a line break, keys in creation order and
    // the deleted list absent.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral(R"({
  "lists": [
    {
      "list": {
        "name": "Markt",
        "color": 1,
        "position": 0,
        "kept": "as is"
      },
      "items": [
        {
          "name": "Äpfel",
          "quantity": 6,
          "position": 0
        },
        {
          "name": "Brot",
          "done": true,
          "position": 1
        }
      ]
    }
  ]
}
)"));
}
