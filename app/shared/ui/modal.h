#pragma once

#include <QCoroTask>

class QDialog;

namespace pw::ui {

// Opens `dialog` window-modal with open() and completes with its result code once it finishes, then deletes it on
// the next turn of the event loop (its fields can still be read right after the co_await). A dialog destroyed
// unanswered (its window or parent closed) counts as rejected, so the awaiting coroutine never hangs.
QCoro::Task<int> showModal(QDialog* dialog);

} // namespace pw::ui
