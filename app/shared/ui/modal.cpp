#include "shared/ui/modal.h"

#include <QCoroFuture>
#include <QDialog>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace pw::ui {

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
    dialog->open();
    const int code = co_await outcome;
    co_return code;
}

} // namespace pw::ui
