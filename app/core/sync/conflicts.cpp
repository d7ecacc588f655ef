// Refused changes: what the user meant, what the server holds now, and retrying or discarding.
#include "core/account/account.h"
#include "core/common/errors.h"
#include "core/common/uuid.h"
#include "core/database/local_store.h"
#include "core/security/vault_crypto.h"
#include "core/sync/change_draft.h"
#include "core/sync/content_merge.h"
#include "core/sync/list_repository.h"

#include <algorithm>

namespace pw {

namespace {

// A missing or non-object data member reads as the static empty object. The returned reference
// stays valid, and lookups by list id find nothing.
const Json& dataOf(const PendingChange& change)
{
    static const Json empty = Json::object();
    const auto found = change.body.find("data");
    return found != change.body.end() && found->is_object() ? *found : empty;
}

// Linear search of the loaded lists. The result is null when the change's list is not among them.
const ListViewData* listIn(const std::vector<ListViewData>& lists, const Json& data)
{
    const std::string_view listId = textMember(data, "list_id");
    const auto list = std::find_if(lists.begin(), lists.end(), [&](const ListViewData& l) { return l.id() == listId; });
    return list != lists.end() ? &*list : nullptr;
}

// The item of the change among the list's items, the trashed ones included.
const EntryData* itemIn(const ListViewData& list, const Json& data)
{
    const std::string_view itemId = textMember(data, "id");
    const auto item =
        std::find_if(list.items.begin(), list.items.end(), [&](const EntryData& e) { return e.id() == itemId; });
    return item != list.items.end() ? &*item : nullptr;
}

std::string nameOf(const Json& content) { return std::string(textMember(content, "name")); }

} // namespace

std::optional<Json> ListRepository::conflictDraft(const PendingChange& change) const
{
    std::optional<Json> draft = openDraft(account_, change);
    // A draft counts as owned when the flag is absent. Errors from openDraft are not caught here.
    if (draft && draft->value("owned", true) == false) {
        const ListViewData* list = listIn(lists_, dataOf(change));
        if (!list || !list->writable())
            return std::nullopt; // an item of someone else's list that can no longer be written
    }
    return draft;
}

// What the change's target holds now in the loaded lists: the list content for list_update,
// otherwise the item's content. Nothing is returned once the list or item is missing or trashed.
std::optional<Json> ListRepository::currentConflictValue(const PendingChange& change) const
{
    const Json& data = dataOf(change);
    const ListViewData* list = listIn(lists_, data);
    if (!list || list->deleted())
        return std::nullopt;
    if (change.body.value("action", "") == "list_update")
        return Json{{"list", *list->list}};
    const EntryData* item = itemIn(*list, data);
    if (!item || item->deleted())
        return std::nullopt;
    return Json{{"entry", *item->entry}};
}

ConflictSubject ListRepository::conflictSubject(const PendingChange& change) const
{
    const std::string action = change.body.value("action", "");
    const Json& data = dataOf(change);
    std::optional<Json> draft;
    try {
        draft = openDraft(account_, change);
    } catch (const std::exception&) {
        // Only the names it would give are missing then; the review says why it cannot open the draft.
    }
    ConflictSubject subject;
    // The draft's list name remains only when the list is no longer loaded.
    if (draft && draft->contains("list"))
        subject.list = nameOf(draft->at("list"));
    const ListViewData* list = listIn(lists_, data);
    // A new list or a personal change has no item and gets no conflict state. A loaded list's
    // current name replaces the draft's.
    if (action == "create" || action == "personal") {
        if (list)
            subject.list = nameOf(*list->list); // a favorite
        return subject;
    }
    const bool itemChange = action.starts_with("item_");
    // The item name starts from the draft and is replaced below by the current name while the item
    // exists.
    if (itemChange)
        subject.item = draft && draft->contains("entry") ? nameOf(draft->at("entry")) : std::string();
    if (!list) {
        subject.state = ConflictSubject::State::listGone;
        return subject;
    }
    subject.list = nameOf(*list->list);
    const EntryData* item = itemChange ? itemIn(*list, data) : nullptr;
    if (item)
        subject.item = nameOf(*item->entry);
    // The first match wins, so a trashed list that is also read-only reports listTrashed.
    // item_create has no item to lose, and item_restore and item_purge act on trashed items, so
    // those cases set no item state.
    if (list->deleted())
        subject.state = ConflictSubject::State::listTrashed;
    else if (!list->writable())
        subject.state = ConflictSubject::State::readOnly;
    else if (itemChange && action != "item_create" && !item)
        subject.state = ConflictSubject::State::itemGone;
    else if (item && item->deleted() && action != "item_restore" && action != "item_purge")
        subject.state = ConflictSubject::State::itemTrashed;
    return subject;
}

bool ListRepository::canRetry(const PendingChange& change) const
{
    // Sent again, malformed or oversized data would only be refused again.
    if (change.rejection == "too_large" || change.rejection == "invalid_data")
        return false;
    const std::string action = change.body.value("action", "");
    // A new list needs nothing that exists. list_update and item_create need only a writable list.
    // Every other action needs the item still present, trashed or not.
    if (action == "create")
        return true;
    const ListViewData* list = listIn(lists_, dataOf(change));
    if (!list || !list->writable())
        return false;
    if (action == "item_create" || action == "list_update")
        return true;
    return itemIn(*list, dataOf(change)) != nullptr;
}

QCoro::Task<> ListRepository::retryConflict(PendingChange change, Json draft)
{
    // Runs on serial_ so it does not interleave with other queued repository work. change and
    // draft are moved into the lambda, which owns them until it runs.
    auto work = [this, change = std::move(change), draft = std::move(draft)] { return _retryConflict(change, draft); };
    return serial_.run(std::move(work));
}

QCoro::Task<> ListRepository::_retryConflict(PendingChange change, Json draft)
{
    // Checked again when the work runs, because lists_ may have changed since the caller asked.
    if (!canRetry(change))
        throw StateError("permission_changed");
    const std::string action = change.body.value("action", "");
    if (action == "create") {
        std::vector<Json> entries;
        for (const auto& entry : draft.value("items", Json::array()))
            entries.push_back(entry);
        // The list is created again with its items, under the refused change's id.
        co_await _create(draft.value("list", Json::object()), std::move(entries), change.id);
        co_return;
    }
    const Json old = dataOf(change);
    const std::string listId = std::string(textMember(old, "list_id"));
    const bool listChange = action == "list_update";
    const bool created = action == "item_create";
    // canRetry has just confirmed the item exists for these actions, so the lookup here finds it.
    if (!listChange && !created && itemIn(getList(listId), old)->deleted()) {
        // Moved to the trash meanwhile: applying the change brings the item back first.
        const std::string restore = "item_restore";
        const std::string itemId = std::string(textMember(old, "id"));
        co_await _itemAction(restore, listId, itemId);
    }
    // Looked up after the restore, so the base version and content below are the ones the restore
    // left.
    const ListViewData& list = getList(listId);
    // The list id for list_update, a new UUID for item_create, and the item's id otherwise.
    const std::string recordId = listChange ? listId : created ? newUuid() : std::string(textMember(old, "id"));
    Json base = list.version();
    std::optional<Json> current = *list.list;
    // A created item has no server version or content: base 0 and nothing to merge.
    if (created) {
        base = 0;
        current.reset();
    } else if (!listChange) {
        const EntryData* item = itemIn(list, old);
        base = item->row->at("version");
        current = *item->entry;
    }
    const char* field = listChange ? "list" : "entry";
    Json content = draft.value(field, Json::object());
    // When the draft holds the content it was made from, the user's edit is merged with that base
    // and with what the server holds now.
    if (current && draft.contains("base"))
        content = mergeContent(listChange ? "list" : "item", draft.at("base"), content, *current).content;
    const Json keyVersion = list.row->at("key_version");
    Json data = Json::object();
    data["list_id"] = listId;
    data["base"] = base;
    data["key_version"] = keyVersion;
    if (!listChange)
        data["id"] = recordId;
    data["envelope"] = encryptContent(account_.crypto(), content, _keyOf(listId).view(), listChange ? "list" : "item",
                                      recordId, listId, keyVersion.get<std::int64_t>());
    // The draft records the content sent and the current content as its new base, so a further
    // refusal merges against this state.
    draft[field] = std::move(content);
    if (current)
        draft["base"] = std::move(*current);
    else
        draft.erase("base");
    co_await _write(action, std::move(data), std::move(draft), change.id);
}

QCoro::Task<> ListRepository::discardConflict(PendingChange change)
{
    auto work = [this, id = change.id] { return _discardConflict(id); };
    return serial_.run(std::move(work));
}

QCoro::Task<> ListRepository::_discardConflict(std::string changeId)
{
    // The change is dropped from the store, then the lists are reloaded.
    co_await store_->drop(changeId);
    co_await _load();
}

} // namespace pw
