#pragma once

#include "platform/file_save_chooser.h"

// Qt's save dialog, starting in the user's documents folder with the suggested name.
class DesktopFileSaveChooser final : public pw::FileSaveChooser {
public:
    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title, QString suggestedName) override;
};
