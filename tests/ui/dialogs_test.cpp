/*
 * Drives the askText and confirm dialogs with simulated input. Each test first schedules a step
 * with whenOpen and then awaits the dialog's task with runTask. The zero-delay timer can only fire
 * while events are processed during that wait, which is when the modal dialog is already shown.
 * The step finds controls by object name, checks them, and closes the dialog with a click or a
 * key, so the awaited answer can be compared. Other tests check that labels follow the window's
 * locale and survive a theme change, and that long text leaves the confirm dialog narrow.
 */
#include "shared/ui/ask_text.h"
#include "shared/ui/confirm.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/icon_button.h"
#include "shared/ui/theme.h"
#include "support/run_task.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using Step = std::function<void(QDialog&)>;

// Runs `step` on the dialog once it is open; a missing dialog fails the test instead of hanging it.
void whenOpen(QWidget& window, const char* name, Step step)
{
    // The window is the timer's context, so the step is dropped if the window is gone first. The
    // step is copied into the lambda because the caller's copy ends when whenOpen returns.
    QTimer::singleShot(0, &window, [&window, name, step] {
        auto* dialog = window.findChild<QDialog*>(name);
        if (dialog == nullptr || !dialog->isVisible() || !dialog->isModal()) {
            ADD_FAILURE() << name << " is not open";
            // Deleting any child dialogs ends a dialog that exists but is not shown or not modal,
            // instead of leaving the awaited task waiting.
            qDeleteAll(window.findChildren<QDialog*>());
            return;
        }
        step(*dialog);
    });
}

// Uses EXPECT rather than ASSERT, so a missing control records a failure that names it and the
// lookup result is still returned.
template <typename T>
T* control(QDialog& dialog, const char* name)
{
    auto* found = dialog.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void click(QDialog& dialog, const char* button)
{
    QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
}

void key(QDialog& dialog, Qt::Key pressed)
{
    // Sends keys to the single-line askTextField, so it only suits dialogs built without several
    // lines.
    QTest::keyClick(control<QLineEdit>(dialog, "askTextField"), pressed);
}

TEST(AskText, AnswersWithTheTrimmedTextOrNoValue)
{
    struct Case {
        const char* name;
        QString initial;
        QString typed;
        Step close;
        std::optional<QString> answer;
    };
    // Both the initial text and typed text are trimmed, so "  spaced  " answers "spaced". An empty
    // field still gives an empty QString, which differs from the nullopt given by Cancel and
    // Escape. Typed text goes into the field on top of the initial text, as "kept" plus "x" shows.
    const std::vector<Case> cases{
        {"Continue", "  spaced  ", "", [](QDialog& d) { click(d, "askTextContinue"); }, "spaced"},
        {"Enter", "", " typed\t", [](QDialog& d) { key(d, Qt::Key_Return); }, "typed"},
        {"empty", "", "", [](QDialog& d) { click(d, "askTextContinue"); }, QString()},
        {"Cancel", "kept", "", [](QDialog& d) { click(d, "askTextCancel"); }, std::nullopt},
        {"Escape", "kept", "x", [](QDialog& d) { key(d, Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        whenOpen(window, "askTextDialog", [&c](QDialog& dialog) {
            auto* field = control<QLineEdit>(dialog, "askTextField");
            EXPECT_EQ(field->text(), c.initial);
            EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
            EXPECT_EQ(dialog.focusWidget(), field);
            QTest::keyClicks(field, c.typed);
            c.close(dialog);
        });
        // Only initial is set, and every other option keeps its default.
        pw::ui::AskTextOptions options{.initial = c.initial};
        const std::optional<QString> answer = pw::test::runTask(pw::ui::askText(&window, "Title", "Name", options));
        EXPECT_EQ(answer, c.answer);
        // Makes the difference between an empty answer and no answer explicit in the failure
        // output.
        EXPECT_EQ(answer.has_value(), c.answer.has_value());
    }
}

TEST(AskText, SecretInputIsHiddenAndNeverSuggested)
{
    QWidget window;
    window.show();
    whenOpen(window, "askTextDialog", [](QDialog& dialog) {
        auto* field = control<QLineEdit>(dialog, "askTextField");
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
        EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhSensitiveData));
        QTest::keyClicks(field, "hunter2");
        key(dialog, Qt::Key_Return);
    });
    // suggestions is requested on purpose: with secret set, the field must still forbid predictive
    // text and mark its data as sensitive.
    pw::ui::AskTextOptions options{.secret = true, .suggestions = true};
    EXPECT_EQ(pw::test::runTask(pw::ui::askText(&window, "Password", "Password", options)), "hunter2");
}

TEST(AskText, SeveralLinesKeepTheirBreaksInside)
{
    QWidget window;
    window.show();
    whenOpen(window, "askTextDialog", [](QDialog& dialog) {
        auto* field = control<QPlainTextEdit>(dialog, "askTextField");
        EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
        QTest::keyClicks(field, "one");
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, "two ");
        EXPECT_TRUE(dialog.isVisible()) << "Enter starts a new line";
        click(dialog, "askTextContinue");
    });
    // lines = 3 makes the field a QPlainTextEdit, where Return inserts a break instead of
    // accepting. Only the outer whitespace is trimmed, namely the initial " " and the trailing
    // space after "two", so the answer is "one\ntwo".
    pw::ui::AskTextOptions options{.initial = " ", .lines = 3, .suggestions = false};
    EXPECT_EQ(pw::test::runTask(pw::ui::askText(&window, "Note", "Note", options)), "one\ntwo");
}

TEST(AskText, ClosingTheWindowWhileAskingGivesNoValue)
{
    // The window is allocated on the heap because the timer deletes it while the dialog is
    // waiting.
    auto* window = new QWidget;
    window->show();
    // This timer has no context object, so it still fires and deletes the window.
    QTimer::singleShot(0, [window] { delete window; });
    EXPECT_EQ(pw::test::runTask(pw::ui::askText(window, "Title", "Name")), std::nullopt);
}

TEST(Dialogs, ButtonsFollowTheLanguage)
{
    // French is expected to keep the English labels while German gets its own, so the two
    // languages test both outcomes.
    for (const QLocale::Language language : {QLocale::German, QLocale::French}) {
        const bool german = language == QLocale::German;
        SCOPED_TRACE(german ? "German" : "French");
        QWidget window;
        // The dialogs take their language from the parent window's locale, not from the
        // application's.
        window.setLocale(QLocale(language));
        window.show();
        whenOpen(window, "askTextDialog", [german](QDialog& dialog) {
            EXPECT_EQ(control<QPushButton>(dialog, "askTextCancel")->text(), german ? "Abbrechen" : "Cancel");
            auto* proceed = control<QPushButton>(dialog, "askTextContinue");
            EXPECT_EQ(proceed->text(), german ? "Weiter" : "Continue");
            // The default button is the one that Return triggers.
            EXPECT_TRUE(proceed->isDefault());
            click(dialog, "askTextCancel");
        });
        pw::test::runTask(pw::ui::askText(&window, "Title", "Name"));
        whenOpen(window, "confirmDialog", [german](QDialog& dialog) {
            EXPECT_EQ(control<QPushButton>(dialog, "confirmCancel")->text(), german ? "Abbrechen" : "Cancel");
            auto* accept = control<QPushButton>(dialog, "confirmAccept");
            EXPECT_EQ(accept->text(), german ? "Bestätigen" : "Confirm");
            EXPECT_TRUE(accept->isDefault());
            click(dialog, "confirmCancel");
        });
        pw::test::runTask(pw::ui::confirm(&window, "Title", "Sure?"));
    }
}

TEST(Dialogs, ADialogWithoutAnActionShowsOnlyLabelledButtonsAlsoAfterATheme)
{
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de" : "en");
        QWidget window;
        window.setLocale(german ? QLocale(QLocale::German) : QLocale(QLocale::English));
        pw::ui::applyTheme(&window, pw::ui::Brightness::light);
        window.show();
        // An empty action text gives a frame without an accept button, which leaves cancel as the
        // only button, labelled Close.
        const pw::ui::DialogFrame frame = pw::ui::dialogFrame(&window, "infoDialog", "Note", QString());
        EXPECT_EQ(frame.accept, nullptr);
        frame.body->addWidget(pw::ui::iconButton("edit", "Rename", "rename"));
        frame.dialog->show();
        const auto expectLabelled = [&frame, german] {
            EXPECT_EQ(frame.cancel->text(), german ? "Schließen" : "Close");
            // Every visible button, including the icon button added to the body, needs either text
            // or an accessible name.
            for (QAbstractButton* button : frame.dialog->findChildren<QAbstractButton*>()) {
                if (button->isVisible()) {
                    EXPECT_FALSE(button->text().isEmpty() && button->accessibleName().isEmpty())
                        << button->objectName().toStdString() << " has no label";
                }
            }
        };
        expectLabelled();
        pw::ui::applyTheme(&window, pw::ui::Brightness::dark); // lays the button box out anew
        // Lets the layout triggered by the new theme run before the second check.
        QCoreApplication::processEvents();
        expectLabelled();
        // This dialog was opened with show and not through a task, so the test deletes it itself.
        delete frame.dialog;
    }
}

TEST(Confirm, TrueOnlyForTheActionButton)
{
    struct Case {
        const char* name;
        Step close;
        bool answer;
    };
    const std::vector<Case> cases{
        {"action", [](QDialog& d) { click(d, "confirmAccept"); }, true},
        {"Cancel", [](QDialog& d) { click(d, "confirmCancel"); }, false},
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        whenOpen(window, "confirmDialog", [&c](QDialog& dialog) {
            EXPECT_EQ(control<QPushButton>(dialog, "confirmAccept")->text(), "Delete");
            c.close(dialog);
        });
        // The fourth argument sets the accept button's text, which the step checks is "Delete".
        EXPECT_EQ(pw::test::runTask(pw::ui::confirm(&window, "Delete list", "Delete it?", "Delete")), c.answer);
    }
}

TEST(Confirm, ALongNameNeitherWidensTheDialogNorGetsLost)
{
    // Repeating the long word three times gives a run of text with no spaces, so the labels cannot
    // wrap at word breaks.
    const QString name = QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmützenaufbewahrungsschrank").repeated(3);
    const QString title = QStringLiteral("Open „") + name + QStringLiteral("“?");
    const QString message = QStringLiteral("„") + name + QStringLiteral("“ in a small desktop window?");
    QWidget window;
    window.show();
    whenOpen(window, "confirmDialog", [&](QDialog& dialog) {
        // The dialog must stay at most 400 wide and fit on the screen even with the long text.
        EXPECT_LE(dialog.minimumSizeHint().width(), 400);
        EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.geometry()));
        for (const auto& [label, text] : {std::pair{"confirmDialogTitle", title}, std::pair{"confirmText", message}}) {
            // The full text must survive in both the label and its tooltip, so nothing is
            // shortened away.
            EXPECT_EQ(control<QLabel>(dialog, label)->toolTip().toStdString(), text.toStdString()) << label;
            EXPECT_EQ(control<QLabel>(dialog, label)->text().toStdString(), text.toStdString()) << label;
        }
        click(dialog, "confirmCancel");
    });
    pw::test::runTask(pw::ui::confirm(&window, title, message));
}

} // namespace
