#include "features/settings/export_flow.h"

#include "core/common/errors.h"
#include "core/sync/list_repository.h"
#include "platform/file_save_chooser.h"
#include "shared/ui/confirm.h"
#include "shared/ui/tr.h"

#include <QPointer>
#include <QSaveFile>
#include <QWidget>

namespace pw {

QCoro::Task<bool> authorizeExport(QWidget* screen)
{
    const QPointer<QWidget> guard(screen);
    const bool confirmed = co_await ui::confirm(
        screen, ui::tr(screen, "Unverschlüsselte Datei exportieren?", "Export an unencrypted file?"),
        ui::tr(screen, "Wer die exportierte Datei lesen kann, sieht die Inhalte der Liste.",
               "Anyone with access to the exported file can read the list contents."),
        ui::tr(screen, "Exportieren", "Export"));
    co_return confirmed && guard;
}

QCoro::Task<> saveExport(QWidget* screen, FileSaveChooser& files, Json content)
{
    const QByteArray bytes = QByteArray::fromStdString(content.dump(2) + "\n");
    const std::optional<QString> path =
        co_await files.chooseSaveFile(screen, ui::tr(screen, "Exportieren", "Export"), QStringLiteral("pemberwick-export.json"));
    if (!path)
        co_return;
    // Written beside the target and renamed over it: a failed export leaves no half-written file.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError("export_failed", file.errorString().toStdString());
}

QCoro::Task<> exportOneList(QWidget* screen, ListRepository& repository, FileSaveChooser& files, std::string listId)
{
    const QPointer<QWidget> guard(screen);
    const bool allowed = co_await authorizeExport(screen);
    if (!allowed || !guard)
        co_return;
    Json content = ListRepository::exportList(repository.getList(listId));
    co_await saveExport(screen, files, std::move(content));
}

} // namespace pw
