/*
 * Guards and writes unencrypted JSON exports of lists. exportOneList and exportOwnedLists both run
 * authorizeExport first, which asks for confirmation and then for the identity check, and they
 * stop when either is refused or the screen is gone. They then build the JSON from the repository
 * reached through the screen's ScreenContext and pass it to saveExport, which asks for a path and
 * writes the file through QSaveFile. hasOwnedLists uses the same owned-and-not-deleted test as
 * exportOwnedLists, so the action is enabled exactly when there is something to export.
 */
#include "features/settings/export_flow.h"

#include "core/common/errors.h"
#include "core/common/lifetime_guard.h"
#include "core/sync/list_repository.h"
#include "features/settings/authorize.h"
#include "platform/file_save_chooser.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/confirm.h"
#include "shared/ui/tr.h"

#include <QSaveFile>
#include <QWidget>

#include <algorithm>

namespace pw {

QCoro::Task<bool> authorizeExport(QWidget* screen, bool allLists)
{
    // Taken before the first await, because the screen may be destroyed while a dialog is open;
    // each check after an await stops the flow before it touches a dead screen.
    const LifetimeGuard guard(screen);
    const QString title = ui::tr(screen, "Unverschlüsselte Datei exportieren?", "Export an unencrypted file?");
    const QString question = allLists
        ? ui::tr(screen, "Wer die exportierte Datei lesen kann, sieht die Inhalte deiner Listen.",
              "Anyone with access to the exported file can read the contents of your lists.")
        : ui::tr(screen, "Wer die exportierte Datei lesen kann, sieht die Inhalte der Liste.",
              "Anyone with access to the exported file can read the list contents.");
    const QString accepting = ui::tr(screen, "Exportieren", "Export");
    const bool confirmed = co_await ui::confirm(screen, title, question, accepting);
    // A refused confirmation skips the identity check. A screen closed during the dialog gives
    // false even if the user confirmed.
    if (!confirmed || !guard.alive())
        co_return false;
    const QString purpose = ui::tr(screen, "Listen exportieren", "Export lists");
    const bool proven = co_await authorize(screen, purpose);
    // Both must hold: an identity proven on a screen that closed in the meantime still refuses the
    // export.
    co_return proven && guard.alive();
}

QCoro::Task<> saveExport(QWidget* screen, Json content)
{
    // The reference is taken before the await, while `screen` is known to be alive. After the
    // chooser returns, only `path` and `bytes` are used.
    FileSaveChooser& files = ScreenContext::of(screen).services().files; // the shell's: it outlives the page
    // The trailing newline ends the file with a line break after the indented JSON.
    const QByteArray bytes = QByteArray::fromStdString(content.dump(2) + "\n");
    const QString title = ui::tr(screen, "Exportieren", "Export");
    const QString suggestedName = QStringLiteral("pemberwick-export.json");
    const std::optional<QString> path = co_await files.chooseSaveFile(screen, title, suggestedName);
    // An empty optional means the user cancelled: nothing is written and no error is raised.
    if (!path)
        co_return;
    // Written beside the target and renamed over it: a failed export leaves no half-written file.
    QSaveFile file(*path);
    // Any of the three steps failing throws with Qt's error text, and a short write counts as a
    // failure. Without a commit, QSaveFile discards its temporary file when `file` goes out of
    // scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError("export_failed", file.errorString().toStdString());
}

QCoro::Task<> exportOneList(QWidget* screen, std::string listId)
{
    const LifetimeGuard guard(screen);
    const bool allowed = co_await authorizeExport(screen, false);
    if (!allowed || !guard.alive())
        co_return;
    // The list is read only after both dialogs, so edits made while they were open are included.
    Json content = ListRepository::exportList(ScreenContext::of(screen).repository().getList(listId));
    co_await saveExport(screen, std::move(content));
}

bool hasOwnedLists(const ListRepository& repository)
{
    // Stops at the first owned list that is not deleted. An empty repository yields false.
    return std::any_of(repository.lists().begin(), repository.lists().end(),
        [](const ListViewData& list) { return list.own() && !list.deleted(); });
}

QCoro::Task<> exportOwnedLists(QWidget* screen)
{
    const LifetimeGuard guard(screen);
    const bool allowed = co_await authorizeExport(screen, true);
    if (!allowed || !guard.alive())
        co_return;
    // Starts as an empty array, so a repository without owned lists still produces {"lists": []}.
    Json lists = Json::array();
    for (const ListViewData& list : ScreenContext::of(screen).repository().lists()) {
        if (list.own() && !list.deleted())
            lists.push_back(ListRepository::exportList(list));
    }
    Json content = Json::object();
    content["lists"] = std::move(lists);
    co_await saveExport(screen, std::move(content));
}

} // namespace pw
