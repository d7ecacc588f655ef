#include "shared/ui/modal.h"

#include <QCoroFuture>
#include <QDialog>
#include <QFuture>
#include <QPromise>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace pw::ui {

namespace {

// Over the middle of the window the dialog belongs to. The toolkit would guess the dialog's frame (10 by 40 pixels
// where no window manager draws one, which puts it off-centre); the owning window's own frame is a better guess.
void centreOverWindow(QDialog* dialog)
{
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    dialog->ensurePolished();
    dialog->adjustSize();
    const QRect ownerFrame = owner->frameGeometry();
    const QSize frameExtra = ownerFrame.size() - owner->geometry().size();
    const QSize dialogFrame = dialog->size() + frameExtra;
    QPoint topLeft = ownerFrame.center() - QPoint(dialogFrame.width() / 2, dialogFrame.height() / 2);
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() - dialogFrame.width())));
        topLeft.setY(std::clamp(topLeft.y(), room.top(), std::max(room.top(), room.bottom() - dialogFrame.height())));
    }
    dialog->move(topLeft); // a window's position is that of its frame
}

} // namespace

QCoro::Task<int> showModal(QDialog* dialog)
{
    auto promise = std::make_shared<QPromise<int>>();
    QFuture<int> outcome = promise->future();
    promise->start();
    auto settle = [promise](int code) {
        if (promise->future().isFinished())
            return;
        promise->addResult(code);
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, settle);
    auto settleRejected = [settle] { settle(QDialog::Rejected); };
    QObject::connect(dialog, &QObject::destroyed, settleRejected);
    centreOverWindow(dialog);
    dialog->open();
    const int code = co_await outcome;
    co_return code;
}

} // namespace pw::ui
