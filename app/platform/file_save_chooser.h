#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace pw {

// The platform's dialog for choosing where a file is saved.
class FileSaveChooser {
public:
    virtual ~FileSaveChooser() = default;
    // The path the user chose for a file suggested as `suggestedName`, in a dialog over `parent`; none when the user
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title, QString suggestedName) = 0;
};

} // namespace pw
