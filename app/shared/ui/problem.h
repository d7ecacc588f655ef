#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace pw::ui {

// One sentence for the user, in the language in force at `position`, for any failure.
QString problem(const QWidget* position, const std::exception& failure);

} // namespace pw::ui
