/*
 * Asks the user to confirm and then hands a list's small desktop panel to the shell's HomeWidgets
 * publisher, along with every text the panel shows, in the current language. The list is looked up
 * by id in that publisher's repository before anything is asked. The guard on `position` ends the
 * flow if the page closes while the confirmation dialog is open.
 */
#include "features/home_widgets/widget_flow.h"

#include "core/common/lifetime_guard.h"
#include "core/sync/list_repository.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/confirm.h"
#include "shared/ui/tr.h"

#include <QWidget>

#include <algorithm>

namespace pw {

QCoro::Task<> openWidget(QWidget* position, HomeWidget kind, std::string listId)
{
    const LifetimeGuard screen(position);
    HomeWidgets* widgets = ScreenContext::of(position).services().homeWidgets; // the shell's: it outlives the page
    ListRepository* repository = widgets ? widgets->repository() : nullptr;
    if (!repository)
        co_return;
    // The lookup is by id: a list that has been deleted in the meantime makes the flow end quietly
    // without asking.
    const auto list = std::find_if(repository->lists().begin(), repository->lists().end(),
        [&listId](const ListViewData& l) { return l.id() == listId; });
    if (list == repository->lists().end())
        co_return;
    // The panel's question names the list by the "name" member of its JSON, read as UTF-8.
    const QString name = QString::fromUtf8(textMember(*list->list, "name"));
    const bool add = kind == HomeWidget::add;
    const QString title
        = add ? ui::tr(position, "Schnelleintrag", "Quick add") : ui::tr(position, "Checkliste", "Checklist");
    const QString question
        = ui::tr(position, "„%1“ in einem kleinen Desktopfenster öffnen?", "Open “%1” in a small desktop window?")
              .arg(name);
    const bool confirmed = co_await ui::confirm(position, title, question);
    // A refusal and a closed page both end here. `widgets` is still used afterwards because it
    // belongs to the shell, not to the page.
    if (!confirmed || !screen.alive())
        co_return;
    QVariantMap texts;
    texts.insert(QStringLiteral("title"), title);
    texts.insert(QStringLiteral("label"), ui::tr(position, "Bezeichnung", "Name"));
    texts.insert(QStringLiteral("save"), ui::tr(position, "Hinzufügen", "Add"));
    texts.insert(QStringLiteral("unavailable"), ui::tr(position, "Liste nicht verfügbar", "List unavailable"));
    texts.insert(QStringLiteral("empty"), ui::tr(position, "Keine Einträge", "No items"));
    texts.insert(QStringLiteral("error"), ui::tr(position, "Änderung fehlgeschlagen", "Could not save change"));
    // `listId` is not read after this, so it is moved into the call.
    co_await widgets->configure(kind, std::move(listId), std::move(texts));
}

} // namespace pw
