#pragma once

#include <QString>

class QWidget;

namespace pw::ui {

// `text` in the quotation marks of the language in force at `position`: „…“ in German, “…” in English.
QString quoted(const QWidget* position, const QString& text);

} // namespace pw::ui
