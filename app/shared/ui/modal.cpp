#include "shared/ui/modal.h"

#include "core/common/lifetime_guard.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDialog>
#include <QFuture>
#include <QPromise>
#include <QScreen>
#include <QTimer>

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

// A window-modal dialog keeps the keyboard while it is open. A desktop may activate the window it blocks (X11 does
// for a click on a window without the focus, such as the second click of the double click that opened the
// dialog); keys sent there are dropped, so the activation goes back to the dialog.
class KeepKeyboard : public QObject {
public:
    explicit KeepKeyboard(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && dialog_->isVisible())
            QTimer::singleShot(0, dialog_, [dialog = dialog_] {
                if (dialog->isVisible() && QApplication::activeModalWidget() == dialog)
                    dialog->activateWindow();
            });
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog* dialog_;
};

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
    if (QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr)
        owner->installEventFilter(new KeepKeyboard(dialog));
    const LifetimeGuard shown(dialog);
    dialog->open();
    const int code = co_await outcome;
    if (shown.alive())
        dialog->deleteLater();
    co_return code;
}

} // namespace pw::ui
