#include "features/lists/list_flows.h"

#include "core/sync/list_repository.h"
#include "shared/ui/ask_text.h"
#include "shared/ui/tr.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <set>

namespace pw {

QCoro::Task<std::string> createList(QWidget* screen, ListRepository& repository)
{
    const QPointer<QWidget> guard(screen);
    ui::AskTextOptions options;
    const std::optional<QString> name =
        co_await ui::askText(screen, ui::tr(screen, "Neue Liste", "New list"), QStringLiteral("Name"), options);
    if (!guard || !name || name->isEmpty())
        co_return std::string();
    std::set<std::string> before;
    for (const auto& list : repository.lists())
        before.insert(list.id());
    Json content = Json::object();
    content["name"] = name->toStdString();
    content["description"] = "";
    content["icon"] = "checklist";
    content["color"] = defaultListColor;
    content["position"] = static_cast<std::int64_t>(repository.lists().size());
    co_await repository.create(std::move(content));
    for (const auto& list : repository.lists()) {
        if (!before.contains(list.id()))
            co_return list.id();
    }
    co_return std::string();
}

QCoro::Task<> editListEntry(QWidget* screen, ListRepository& repository, std::string listId)
{
    const QPointer<QWidget> guard(screen);
    const auto writable = [&] {
        const auto& lists = repository.lists();
        return std::any_of(lists.begin(), lists.end(), [&](const ListViewData& l) { return l.id() == listId && l.writable(); });
    };
    if (!writable())
        co_return;
    ui::AskTextOptions options;
    const std::optional<QString> name =
        co_await ui::askText(screen, ui::tr(screen, "Neuer Eintrag", "New item"), QStringLiteral("Name"), options);
    if (!guard || !name || name->isEmpty() || !writable())
        co_return;
    std::int64_t position = -1;
    for (const auto& item : repository.getList(listId).items)
        position = std::max(position, item.position());
    Json entry = Json::object();
    entry["name"] = name->toStdString();
    entry["done"] = false;
    entry["position"] = position + 1;
    co_await repository.saveItem(listId, std::move(entry));
}

} // namespace pw
