// Refused changes: what the user meant, what the server holds now, and retrying or discarding.
#include "core/common/errors.h"
#include "core/common/uuid.h"
#include "core/database/local_store.h"
#include "core/security/vault_crypto.h"
#include "core/sync/list_repository.h"
#include "features/auth/account.h"

#include <algorithm>

namespace pw {

namespace {


const Json& dataOf(const PendingChange& change)
{
    static const Json empty = Json::object();
    const auto found = change.body.find("data");
    return found != change.body.end() && found->is_object() ? *found : empty;
}

} // namespace

std::optional<Json> ListRepository::conflictDraft(const PendingChange& change) const
{
    const auto box = change.body.find("draft_box");
    if (box == change.body.end() || box->is_null())
        return std::nullopt;
    Json draft = account_.crypto().openJson(*box, account_.masterKey(), "draft", {account_.userId(), change.id});
    if (draft.value("owned", true) == false) {
        const std::string listId = std::string(textMember(dataOf(change), "list_id"));
        const auto list = std::find_if(lists_.begin(), lists_.end(),
                                       [&](const ListViewData& l) { return l.id() == listId; });
        if (list == lists_.end() || !list->writable())
            return std::nullopt; // an item of someone else's list that can no longer be written
    }
    return draft;
}

std::optional<Json> ListRepository::currentConflictValue(const PendingChange& change) const
{
    const Json& data = dataOf(change);
    const std::string listId = std::string(textMember(data, "list_id"));
    const auto list =
        std::find_if(lists_.begin(), lists_.end(), [&](const ListViewData& l) { return l.id() == listId; });
    if (list == lists_.end() || list->deleted())
        return std::nullopt;
    if (change.body.value("action", "") == "list_update")
        return Json{{"list", *list->list}};
    const std::string itemId = std::string(textMember(data, "id"));
    for (const auto& item : list->items) {
        if (item.id() == itemId && !item.deleted())
            return Json{{"entry", *item.entry}};
    }
    return std::nullopt;
}

bool ListRepository::canRetry(const PendingChange& change) const
{
    // Sent again, malformed or oversized data would only be refused again.
    if (change.rejection == "too_large" || change.rejection == "invalid_data")
        return false;
    const std::string action = change.body.value("action", "");
    if (action == "create")
        return true;
    const std::string listId = std::string(textMember(dataOf(change), "list_id"));
    const auto list =
        std::find_if(lists_.begin(), lists_.end(), [&](const ListViewData& l) { return l.id() == listId; });
    if (list == lists_.end() || !list->writable())
        return false;
    return action == "item_create" || currentConflictValue(change).has_value();
}

QCoro::Task<> ListRepository::retryConflict(PendingChange change, Json draft)
{
    auto work = [this, change = std::move(change), draft = std::move(draft)] { return _retryConflict(change, draft); };
    return serial_.run(std::move(work));
}

QCoro::Task<> ListRepository::_retryConflict(PendingChange change, Json draft)
{
    if (!canRetry(change))
        throw StateError("permission_changed");
    const std::string action = change.body.value("action", "");
    if (action == "create") {
        std::vector<Json> entries;
        for (const auto& entry : draft.value("items", Json::array()))
            entries.push_back(entry);
        co_await _create(draft.value("list", Json::object()), std::move(entries), change.id);
    } else {
        const Json& old = dataOf(change);
        const std::string listId = std::string(textMember(old, "list_id"));
        const ListViewData& list = getList(listId);
        const bool listChange = action == "list_update";
        std::string recordId = listId;
        Json base = list.version();
        if (action == "item_create") {
            recordId = newUuid();
            base = 0;
        } else if (!listChange) {
            recordId = std::string(textMember(old, "id"));
            const auto item = std::find_if(list.items.begin(), list.items.end(), [&](const EntryData& e) {
                return e.id() == recordId && !e.deleted();
            });
            if (item == list.items.end())
                throw StateError("permission_changed");
            base = item->row->at("version");
        }
        const Json keyVersion = list.row->at("key_version");
        Json data = Json::object();
        data["list_id"] = listId;
        data["base"] = base;
        data["key_version"] = keyVersion;
        if (!listChange)
            data["id"] = recordId;
        const Json content = listChange ? draft.value("list", Json::object()) : draft.value("entry", Json::object());
        data["envelope"] = encryptContent(account_.crypto(), content, _keyOf(listId).view(), listChange ? "list" : "item",
                                          recordId, listId, keyVersion.get<std::int64_t>());
        co_await _write(action, std::move(data), std::move(draft), change.id);
    }
}

QCoro::Task<> ListRepository::discardConflict(PendingChange change)
{
    auto work = [this, id = change.id] { return _discardConflict(id); };
    return serial_.run(std::move(work));
}

QCoro::Task<> ListRepository::_discardConflict(std::string changeId)
{
    co_await store_->drop(changeId);
    co_await _load();
}

} // namespace pw
