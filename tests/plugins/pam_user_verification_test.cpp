// The system-password check through PAM, against pam_wrapper's stand-in stack (pam_matrix with its own password
// file), never the machine's real accounts. Runs with libpam_wrapper preloaded (see CMakeLists.txt).
#include "plugins/pam_user_verification.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// The passdb entry is built from this one value; the wrong answers in the first test differ from
// it by case, by a trailing blank, by a missing end, or by being empty.
const QString password = QStringLiteral("Sommer 2026 – grün");

// All tests share one temporary folder. It holds a pam_matrix password file for the effective user
// and a service file named pemberwick that points at it.
class PamVerificationTest : public ::testing::Test {
protected:
    // The wrapper reads its service folder once per process: one folder for every test.
    static inline QTemporaryDir* dir = nullptr;

    static void SetUpTestSuite()
    {
        // Allocated here so it outlives every test; it is deleted only in TearDownTestSuite.
        dir = new QTemporaryDir;
        // The entry is written for the name of the effective user, the one whose password the
        // verification asks about, in the form user:password:service.
        const QByteArray user = getpwuid(geteuid())->pw_name;
        write(QStringLiteral("passdb"), user + ':' + password.toUtf8() + ":pemberwick\n");
        const QByteArray module = PAM_MATRIX_MODULE;
        const QByteArray passdb = dir->filePath(QStringLiteral("passdb")).toUtf8();
        // Both the auth and the account stack require pam_matrix with the same passdb, so a check
        // passes only when both accept.
        write(QStringLiteral("services/pemberwick"),
            "auth required " + module + " passdb=" + passdb + "\n" + "account required " + module + " passdb=" + passdb
                + "\n");
        // Set only after both files exist, so the wrapper finds a complete service folder.
        qputenv("PAM_WRAPPER_SERVICE_DIR", dir->filePath(QStringLiteral("services")).toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // Fails each test at once unless PAM_WRAPPER is set, so the real PAM stack is never asked.
    void SetUp() override { ASSERT_NE(qgetenv("PAM_WRAPPER"), QByteArray()) << "run with libpam_wrapper preloaded"; }

    // Creates missing parent folders first, so nested names such as services/pemberwick work; a
    // failed ASSERT here ends only this helper, not the calling test.
    static void write(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(dir->filePath(name)).path());
        QFile file(dir->filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // PAM alone decides, without asking the real system whether its user has a password.
    static PamUserVerification pamOnly() { return PamUserVerification(QStringLiteral("pemberwick"), QString()); }

    // Runs `verify` over `window` and lets `answer` act on the dialog until it closes.
    bool verifyWith(const std::function<void(QDialog&)>& answer, QWidget* window = nullptr)
    {
        // Fallback parent when no window is given; it lives until the helper returns.
        QWidget own;
        if (!window)
            window = &own;
        window->show();
        window->activateWindow();
        PamUserVerification verification = pamOnly();
        std::optional<bool> result;
        // The coroutine writes into `result` by reference; keeping it in `task` keeps it running
        // while qWaitFor pumps the event loop.
        auto run = [](PamUserVerification& v, QWidget* over, std::optional<bool>& out) -> QCoro::Task<> {
            const QString reason = QStringLiteral("Unlock Pemberwick");
            out = co_await v.verify(reason, over);
        };
        auto task = run(verification, window, result);
        QDialog* dialog = nullptr;
        // The dialog is searched among top-level widgets by object name, not as a child of the
        // window.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QStringLiteral("systemPasswordDialog") && top->isVisible())
                    dialog = qobject_cast<QDialog*>(top);
            }
            return dialog != nullptr;
        }));
        if (dialog)
            answer(*dialog);
        // Allows 15 s for PAM to answer; on a timeout, value_or(false) reports the verification as
        // failed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        return result.value_or(false);
    }

    static void enter(QDialog& dialog, const QString& text)
    {
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("systemPassword"));
        // Waits for the field to be enabled before typing, since a second call on the same dialog
        // follows a refused try.
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->isEnabled(); }, 15000));
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        field->setText(text);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("systemPasswordAccept")), Qt::LeftButton);
    }
};

} // namespace

// Calls check directly, without a dialog; isSupported is true here because pamOnly gives no status
// program.
TEST_F(PamVerificationTest, TheUsersOwnPasswordPassesAndNothingElseDoes)
{
    PamUserVerification verification = pamOnly();
    EXPECT_TRUE(QCoro::waitFor(verification.isSupported()));
    EXPECT_TRUE(verification.check(password.toUtf8()));
    // Each wrong candidate is streamed into the failure message, so a failing case names itself.
    for (const char* wrong : { "", "sommer 2026 – grün", "Sommer 2026 – grün ", "Sommer 2026" })
        EXPECT_FALSE(verification.check(QByteArray(wrong))) << wrong;
    // No file exists for this service name in the wrapper's folder, so PAM has no rules to pass.
    PamUserVerification otherService(QStringLiteral("pemberwick-unknown"));
    EXPECT_FALSE(otherService.check(password.toUtf8())) << "a service without rules lets nobody in";
}

TEST_F(PamVerificationTest, TheDialogRetriesAfterAWrongPasswordAndCancelGivesFalse)
{
    // The first run answers correctly. The second answers wrongly, sees the refusal on the
    // still-open dialog, then answers correctly in the same dialog.
    EXPECT_TRUE(verifyWith([&](QDialog& dialog) { enter(dialog, password); }));
    EXPECT_TRUE(verifyWith([&](QDialog& dialog) {
        enter(dialog, QStringLiteral("wrong"));
        auto* refused = dialog.findChild<QLabel*>(QStringLiteral("systemPasswordRefused"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return refused->isVisible(); }, 15000));
        EXPECT_EQ(refused->text(), QStringLiteral("Wrong password. Try again."));
        EXPECT_TRUE(dialog.isVisible());
        enter(dialog, password);
    }));
    // Cancelling the dialog must end the verification with false, not with an error.
    EXPECT_FALSE(verifyWith([](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("systemPasswordCancel")), Qt::LeftButton);
    }));
}

TEST_F(PamVerificationTest, AUserWithoutAUsablePasswordCannotBeCheckedAndVerifyingSaysSo)
{
    // What `passwd -S` says of the calling user: P usable, L locked, NP none.
    const struct {
        const char* status;
        bool supported;
    } cases[] = { { "me P 2026-12-15 0 99999 7 -1", true }, { "me L 2026-12-15 0 99999 7 -1", false },
        { "me NP 2026-12-15 0 99999 7 -1", false } };
    for (const auto& c : cases) {
        // For each case, a shell script in the shared folder prints that case's status line. It is
        // made readable and executable for the owner only and is passed as the status program.
        const QString program = dir->filePath(QStringLiteral("status"));
        write(QStringLiteral("status"), QByteArray("#!/bin/sh\necho '") + c.status + "'\n");
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        PamUserVerification verification(QStringLiteral("pemberwick"), program);
        EXPECT_EQ(QCoro::waitFor(verification.isSupported()), c.supported) << c.status;
        // For a user who cannot pass, verify must throw UserVerificationError with no window to
        // open over, instead of showing a dialog.
        if (!c.supported) {
            bool refused = false;
            auto run = [](PamUserVerification& v, bool& out) -> QCoro::Task<> {
                try {
                    const QString reason = QStringLiteral("Lock Pemberwick now");
                    co_await v.verify(reason, nullptr);
                } catch (const pw::UserVerificationError&) {
                    out = true;
                }
            };
            QCoro::waitFor(run(verification, refused));
            EXPECT_TRUE(refused) << "no dialog nobody could pass: " << c.status;
        }
        // Removed, so the next case writes its own script.
        QFile::remove(program);
    }
    // The status program path points at a file that does not exist.
    PamUserVerification noTool(QStringLiteral("pemberwick"), dir->filePath(QStringLiteral("missing")));
    EXPECT_TRUE(QCoro::waitFor(noTool.isSupported())) << "without the tool PAM alone decides";
}

TEST_F(PamVerificationTest, TheDialogTakesTheLookAndLanguageOfTheWindowItOpensOver)
{
    QWidget window;
    // The window gets a German locale and a dark window colour; the dialog must take both from it.
    window.setLocale(QLocale(QLocale::German, QLocale::Germany));
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(0x19, 0x1c, 0x1a));
    window.setPalette(dark);
    EXPECT_FALSE(verifyWith(
        [&](QDialog& dialog) {
            EXPECT_EQ(dialog.palette().color(QPalette::Window), dark.color(QPalette::Window));
            EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("systemPasswordAccept"))->text(),
                QStringLiteral("Bestätigen"));
            EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("systemPasswordCancel"))->text(),
                QStringLiteral("Abbrechen"));
            // Rejected once the look is checked, so verifyWith returns false.
            dialog.reject();
        },
        &window));
}
