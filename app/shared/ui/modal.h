#pragma once

#include <QCoroTask>

class QDialog;

namespace pw::ui {

// Opens `dialog` window-modal with open() and completes with its result code once it finishes; a dialog destroyed
// unanswered (its window closed) counts as rejected, so the awaiting coroutine never hangs.
QCoro::Task<int> showModal(QDialog* dialog);

} // namespace pw::ui
