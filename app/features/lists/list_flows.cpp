/*
 * Runs the user flows around lists: creating one, adding or editing an entry, moving a list to the
 * trash and leaving a shared list. Each flow opens an editor or a confirmation as a coroutine and
 * holds a LifetimeGuard on the screen. After each await it returns early if the screen is gone,
 * before it touches the ScreenContext's repository again. Results from the editors get their
 * position field set here before they reach the repository.
 */
#include "features/lists/list_flows.h"

#include "core/common/lifetime_guard.h"
#include "core/model/list_rights.h"
#include "core/sync/list_repository.h"
#include "features/lists/entry_editor.h"
#include "features/lists/list_editor.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/confirm.h"
#include "shared/ui/tr.h"

#include <QWidget>

#include <algorithm>
#include <set>

namespace pw {

QString membersLoseAccess(const QWidget* position, std::int64_t members)
{
    // Zero or a negative count adds nothing, 1 takes the singular sentence, and 3 gives " Its 3
    // members lose access too."; the leading blank lets callers append it directly to the sentence
    // before.
    if (members <= 0)
        return QString();
    if (members == 1)
        return ui::tr(position, " Auch ihr Mitglied verliert den Zugriff.", " Its member loses access too.");
    return ui::tr(position, " Auch ihre %1 Mitglieder verlieren den Zugriff.", " Its %1 members lose access too.")
        .arg(members);
}

QCoro::Task<std::string> createList(QWidget* screen)
{
    const LifetimeGuard guard(screen);
    std::optional<Json> content = co_await listEditor(screen, nullptr);
    if (!guard.alive() || !content)
        co_return std::string();
    ListRepository& repository = ScreenContext::of(screen).repository();
    // The ids from before the create, so the new list can be found afterwards as the one id not in
    // this set.
    std::set<std::string> before;
    for (const auto& list : repository.lists())
        before.insert(list.id());
    (*content)["position"] = static_cast<std::int64_t>(repository.lists().size());
    co_await repository.create(std::move(*content));
    if (!guard.alive())
        co_return std::string();
    // The repository is reached through ScreenContext again after the await; the first unseen id
    // is returned, and "" if none appeared.
    for (const auto& list : ScreenContext::of(screen).repository().lists()) {
        if (!before.contains(list.id()))
            co_return list.id();
    }
    co_return std::string();
}

QCoro::Task<> editListEntry(QWidget* screen, std::string listId, std::optional<std::string> itemId, bool autofocus)
{
    const LifetimeGuard guard(screen);
    const auto& lists = ScreenContext::of(screen).repository().lists();
    const auto list = std::find_if(lists.begin(), lists.end(), [&](const ListViewData& l) { return l.id() == listId; });
    // An unknown list, or one without the items right, ends quietly without opening the editor.
    if (list == lists.end() || !allows(*list, ListAction::items))
        co_return;
    const EntryData* item = nullptr;
    std::optional<EditBase> opened;
    if (itemId) {
        const auto found = std::find_if(list->items.begin(), list->items.end(),
                                        [&](const EntryData& e) { return e.id() == *itemId; });
        // An item id no longer in the list ends the flow without an editor.
        if (found == list->items.end())
            co_return;
        item = &*found;
        // Records the row's version and the entry as opened, so the save is made against what the
        // editor started from.
        opened = EditBase{found->row->at("version"), *found->entry};
    }
    std::optional<Json> content = co_await entryEditor(screen, autofocus, item);
    if (!guard.alive() || !content)
        co_return;
    // Read again: the list may have changed while the editor was open (an unknown id fails here).
    ListRepository& repository = ScreenContext::of(screen).repository();
    const ListViewData& current = repository.getList(listId);
    if (!allows(current, ListAction::items))
        co_return;
    // For an existing item the loop keeps that item's own position. For a new one it finds the
    // highest position: positions 0, 3 and 7 give 8, and an empty list gives -1 + 1 = 0.
    std::int64_t position = -1;
    for (const auto& entry : current.items) {
        if (itemId && entry.id() == *itemId)
            position = entry.position();
        else if (!itemId)
            position = std::max(position, entry.position());
    }
    (*content)["position"] = itemId ? position : position + 1;
    co_await repository.saveItem(listId, std::move(*content), itemId, std::move(opened));
}

QCoro::Task<bool> trashList(QWidget* screen, std::string listId)
{
    const LifetimeGuard guard(screen);
    const QString title = ui::tr(screen, "In den Papierkorb verschieben?", "Move to trash?");
    QString text
        = ui::tr(screen, "Die Liste bleibt 30 Tage wiederherstellbar.", "The list can be restored for 30 days.");
    const ListViewData& list = ScreenContext::of(screen).repository().getList(listId);
    // Only own lists mention members, and only when the row carries an integer member_count.
    if (list.own()) {
        const auto count = list.row->find("member_count");
        if (count != list.row->end() && count->is_number_integer())
            text += membersLoseAccess(screen, count->get<std::int64_t>());
    }
    const bool confirmed = co_await ui::confirm(screen, title, text);
    // Checking the guard after the confirmation keeps the delete from running for a screen that
    // closed while the question was open.
    if (!confirmed || !guard.alive())
        co_return false;
    co_await ScreenContext::of(screen).repository().listAction("list_delete", listId);
    co_return true;
}

QCoro::Task<bool> leaveList(QWidget* screen, std::string listId)
{
    const LifetimeGuard guard(screen);
    const QString title = ui::tr(screen, "Freigabe verlassen?", "Leave this list?");
    const QString text = ui::tr(screen, "Andere Mitglieder behalten ihre Freigabe.", "Other members keep their access.");
    const QString accepting = ui::tr(screen, "Verlassen", "Leave");
    const bool confirmed = co_await ui::confirm(screen, title, text, accepting, ui::ConfirmTone::destructive);
    if (!confirmed || !guard.alive())
        co_return false;
    // The leave command carries only the list id.
    Json leaving = Json::object();
    leaving["list_id"] = listId;
    co_await ScreenContext::of(screen).repository().command("leave", std::move(leaving));
    co_return true;
}

} // namespace pw
