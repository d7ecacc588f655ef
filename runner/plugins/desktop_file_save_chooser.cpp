#include "plugins/desktop_file_save_chooser.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>

#include <memory>

QCoro::Task<std::optional<QString>> DesktopFileSaveChooser::chooseSaveFile(QWidget* parent, QString title,
                                                                         QString suggestedName)
{
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    auto* dialog = new QFileDialog(parent, title, folder.filePath(suggestedName));
    dialog->setObjectName(QStringLiteral("fileSaveChooser"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    // Window-modal and awaited, never a nested event loop; a dialog destroyed with its window answers nothing.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> answer = promise->future();
    promise->start();
    auto settle = [promise](const QString& path) {
        if (promise->future().isFinished())
            return;
        promise->addResult(path);
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, settle](int result) {
        settle(result == QDialog::Accepted && !dialog->selectedFiles().isEmpty() ? dialog->selectedFiles().constFirst()
                                                                                  : QString());
    });
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(QString()); });
    dialog->open();
    const QString path = co_await answer;
    std::optional<QString> chosen;
    if (!path.isEmpty())
        chosen = path;
    co_return chosen;
}
