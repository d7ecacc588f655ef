#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace pw::ui {

struct AskTextOptions {
    QString initial = {};
    int lines = 1;
    bool secret = false;     // hidden input, never suggestions
    bool suggestions = true; // predictive text and auto-correction
};

// A modal prompt with one field (objectNames "askTextDialog", "askTextField", "askTextCancel", "askTextContinue").
// Completes with the text trimmed on "Continue" or Enter, with no value on "Cancel", Escape or when the window goes.
// Name the options before awaiting: a braced list inside a co_await expression is miscompiled by GCC 12.
QCoro::Task<std::optional<QString>> askText(QWidget* position, QString title, QString label,
                                            AskTextOptions options = {});

} // namespace pw::ui
