// The safety-code dialog as the invitation flows use it: what the user types or pastes against the code computed
// here.
#include "features/auth/safety_code_dialog.h"
#include "features/auth/safety_code_qr.h"
#include "support/qr_reader.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pw;

namespace {

// The code the dialog checks against: sixteen groups of four characters split by single blanks, 64
// characters once the blanks are removed; every typed case below is built from it.
const QString shown = QStringLiteral("0a1b 2c3d 4e5f 6071 8293 a4b5 c6d7 e8f9 0a1b 2c3d 4e5f 6071 8293 a4b5 c6d7 e8f9");

// What one dialog run gave the caller; message stays empty when no transient message label exists
// under the window.
struct Outcome {
    bool matched = false;
    QString message; // the transient message shown, if any
};

// Opens the dialog over a window, lets `answer` act on it, and reports what the caller got.
Outcome ask(const std::function<void(QDialog&)>& answer)
{
    // The dialog needs a parent window so that findChild on it can reach the dialog, and so the
    // transient message has somewhere to appear.
    QWidget window;
    window.resize(800, 600);
    window.show();
    std::optional<bool> result;
    // The answer is written through the reference into `result`, which outlives the task because
    // `ask` does not return before the result arrives or the wait times out.
    auto run = [](QWidget* screen, std::optional<bool>& out) -> QCoro::Task<> {
        out = co_await safetyCodeMatches(
            screen, shown, QStringLiteral("Ask the other person."), QStringLiteral("Verify the recipient"));
    };
    auto task = run(&window, result);
    QDialog* dialog = nullptr;
    // The dialog opens from inside the task, so the test waits until it is visible; if it never
    // appears the failure is recorded and `answer` is skipped.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        dialog = window.findChild<QDialog*>(QStringLiteral("safetyCodeDialog"));
        return dialog && dialog->isVisible();
    }));
    if (dialog)
        answer(*dialog);
    // A run that never finished counts as no match through value_or(false), so a hung dialog fails
    // the match expectation instead of throwing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    Outcome outcome;
    outcome.matched = result.value_or(false);
    if (auto* bar = window.findChild<QLabel*>(QStringLiteral("transientMessage")))
        outcome.message = bar->text();
    return outcome;
}

// Builds an answer that replaces the field's whole text in one step, as a paste would, then
// presses the accept button.
std::function<void(QDialog&)> entering(const QString& text)
{
    return [text](QDialog& dialog) {
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("safetyCodeField"))->setPlainText(text);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("safetyCodeDialogAccept")), Qt::LeftButton);
    };
}

} // namespace

TEST(SafetyCodeDialog, CaseAndWhiteSpaceNeverMatterAnythingElseDoes)
{
    const QString mismatch = QStringLiteral("The safety code does not match.");
    struct Case {
        const char* name;
        std::function<void(QDialog&)> answer;
        bool matched;
        QString message;
    };
    // Splitting the 64 digits at 30 puts the line break and tab inside the eighth group
    // (characters 28 to 31), so whitespace must be ignored anywhere, not only between groups.
    QString digits = shown;
    digits.remove(QLatin1Char(' '));
    // Dashes are not whitespace, so the dashed form must fail even though it holds every digit in
    // order.
    QString dashed = shown;
    dashed.replace(QLatin1Char(' '), QLatin1Char('-'));
    const Case cases[] = {
        { "as shown, upper case", entering(shown.toUpper()), true, {} },
        { "pasted in one piece with a line break and tabs",
            entering(digits.left(30) + QStringLiteral("\n\t") + digits.mid(30)), true, {} },
        { "with dashes", entering(dashed), false, mismatch },
        { "one digit missing", entering(digits.chopped(1)), false, mismatch },
        { "empty", entering(QString()), false, mismatch },
        { "cancelled",
            [](QDialog& d) {
                // Cancelling gives no match and, unlike a mismatch, no message.
                QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("safetyCodeDialogCancel")), Qt::LeftButton);
            },
            false, {} },
    };
    // Each case gets a fresh window and dialog from ask, so no message or text carries over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = ask(c.answer);
        EXPECT_EQ(outcome.matched, c.matched);
        EXPECT_EQ(outcome.message, c.message);
    }
}

// The QR payload carries the prefix and the code without its blanks, so a reader compares the same
// normalised text the dialog does.
TEST(SafetyCodeDialog, TheOwnCodeAsQrReadsBackAsItsNormalisedText)
{
    QWidget window;
    SafetyCodeQr qr(shown, &window);
    QString digits = shown;
    digits.remove(QLatin1Char(' '));
    EXPECT_EQ(test::readQrCodes(qr.grab().toImage()),
        std::vector<std::string> { "pemberwick:safety:" + digits.toStdString() });
    EXPECT_EQ(qr.accessibleName(), QStringLiteral("Safety code QR code"));
}
