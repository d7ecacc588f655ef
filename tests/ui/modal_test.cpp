/*
 * Checks that the task returned by showModal ends with the dialog's result code, and that the
 * dialog is then deleted. This holds when the dialog is answered and also when its parent is
 * deleted while the dialog is open. Each case ends the dialog from a zero-delay timer, which fires
 * only once runTask spins the event loop.
 */
#include "shared/ui/modal.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ShowModal, TheDialogIsDeletedAfterItEndsAlsoWhenItsParentGoesFirst)
{
    const struct {
        const char* name;
        std::function<void(QWidget* parent, QDialog* dialog)> end;
        int code;
    } cases[] = {
        {"answered", [](QWidget*, QDialog* dialog) { dialog->accept(); }, QDialog::Accepted},
        {"parent gone", [](QWidget* parent, QDialog*) { delete parent; }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = new QWidget;
        const QPointer<QWidget> window(parent);
        parent->show();
        const QPointer<QDialog> dialog(new QDialog(parent));
        QTimer::singleShot(0, [&c, parent, shown = dialog.data()] { c.end(parent, shown); });
        EXPECT_EQ(pw::test::runTask(pw::ui::showModal(dialog)), c.code);
        // Deferred deletions are delivered by hand here, so the QPointer below can observe a
        // deleteLater before the next case starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
        // The window is held by a QPointer; in the "parent gone" case it is already null, and
        // deleting null does nothing.
        delete window;
    }
}

} // namespace
