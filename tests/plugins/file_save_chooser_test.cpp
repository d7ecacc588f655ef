/*
 * Drives the desktop save chooser through a real Qt file dialog. A helper starts a choice over a
 * shown window and waits in the event loop until the dialog named fileSaveChooser is visible. It
 * then lets a callback answer the dialog and waits for the task's answer. The test accepts once
 * with another path and rejects once, so it expects that path and then nothing.
 */
#include "plugins/desktop_file_save_chooser.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Chooses, awaiting the answer in the event loop, and lets `act` answer the dialog once it shows.
std::optional<QString> choose(QWidget& window, const std::function<void(QFileDialog&)>& act)
{
    DesktopFileSaveChooser chooser;
    // An empty outer optional means the task has not answered yet; an empty inner one means it
    // answered with nothing.
    std::optional<std::optional<QString>> result;
    auto task = chooser.chooseSaveFile(&window, QStringLiteral("Export"), QStringLiteral("pemberwick-export.json"));
    auto done = task.then([&](std::optional<QString> chosen) { result = chosen; });
    QFileDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<QFileDialog*>("fileSaveChooser")) && dialog->isVisible(); }));
    if (dialog)
        act(*dialog);
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    // If the wait timed out, the outer optional is still empty and the caller gets nothing.
    return result.value_or(std::nullopt);
}

} // namespace

TEST(DesktopFileSaveChooser, SuggestsTheNameAndAnswersTheChosenPathOrNothing)
{
    // Forces Qt's own dialog, so it is a child widget that findChild can reach by object name.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QWidget window;
    window.show();
    const auto chosen = choose(window, [](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "pemberwick-export.json");
        dialog.selectFile(QStringLiteral("/tmp/elsewhere.json"));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, "/tmp/elsewhere.json");
    EXPECT_FALSE(choose(window, [](QFileDialog& dialog) { QMetaObject::invokeMethod(&dialog, "reject"); }));
}
