// Every change the user makes: sealed, queued (or written straight through in local mode) and shown at once.
#include "core/account/account.h"
#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/common/utc_time.h"
#include "core/common/uuid.h"
#include "core/database/local_store.h"
#include "core/security/vault_crypto.h"
#include "core/sync/change_draft.h"
#include "core/sync/content_merge.h"
#include "core/sync/list_repository.h"
#include "core/sync/local_write.h"
#include "core/sync/request_size.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace pw {

namespace {

// The key version comes from the list's stored row; `at` throws when it is absent.
const Json& keyVersionOf(const ListViewData& list) { return list.row->at("key_version"); }

// Searches every item of the list, trashed ones included, and fails with Error "not_found".
const EntryData& itemOf(const ListViewData& list, const std::string& itemId)
{
    const auto found = std::find_if(list.items.begin(), list.items.end(),
                                    [&itemId](const EntryData& item) { return item.id() == itemId; });
    if (found == list.items.end())
        throw Error("not_found", "no item " + itemId);
    return *found;
}

// What a save writes, the version it is made against, and that version's content (kept in the draft, so that a
// refused change can later be laid over a newer version field by field).
struct Basis {
    // The content the change writes.
    Json content;
    // The version sent as "base".
    Json version;
    // The content of that version.
    Json baseContent;
};

// An editor's save whose record changed since it opened takes the editor's own edits over the newer content. When
// both sides changed one field, or the record went to the trash, it stays made against what the editor opened:
// the server refuses it and the user reviews it. Without a server (`reviewable` false) the editor's edits win.
Basis basisOf(const char* kind, Json content, const Json& version, const Json& current, bool trashed,
              const std::optional<EditBase>& opened, bool reviewable)
{
    // With no editor base, or a record unchanged since the editor opened it, the save is written
    // as it is against the current version.
    if (!opened || opened->version == version)
        return {std::move(content), version, current};
    // For example, opened note "a", editor note "b", current note "a" with priority "high" merge
    // to note "b" with priority "high". There is no clash, so the result is written against the
    // current version.
    ContentMerge merge = mergeContent(kind, opened->content, content, current);
    if ((merge.clashes.empty() && !trashed) || !reviewable)
        return {std::move(merge.content), version, current};
    // The merged content is still what gets written. The base, however, stays the opened version
    // and its content, so the draft can later be merged again over whatever version is current
    // then.
    return {std::move(merge.content), opened->version, opened->content};
}

// Any action outside the list throws FormatError before anything is read or written.
void requireOneOf(const std::string& action, std::initializer_list<const char*> allowed)
{
    for (const char* a : allowed) {
        if (action == a)
            return;
    }
    throw FormatError("Invalid action", action);
}

} // namespace

QCoro::Task<> ListRepository::create(Json list, std::vector<Json> entries)
{
    // Each public change runs its private counterpart as one task on the serial queue. The lambda
    // owns moved copies of the arguments, so they outlive the caller's.
    return serial_.run([this, list = std::move(list), entries = std::move(entries)] { return _create(list, entries); });
}

QCoro::Task<> ListRepository::_create(Json list, std::vector<Json> entries, std::optional<std::string> replacing)
{
    const VaultCrypto& crypto = account_.crypto();
    const ByteView master = account_.masterKey();
    // A new list gets fresh ids and a random key. The list, its items and the owner's key box all
    // start at key version 1.
    const std::string listId = newUuid();
    const SecretBytes listKey = crypto.randomKey();

    Json items = Json::array();
    for (const auto& entry : entries) {
        const std::string itemId = newUuid();
        Json element = Json::object();
        element["id"] = itemId;
        element["envelope"] = encryptContent(crypto, entry, listKey.view(), "item", itemId, listId, 1);
        items.push_back(std::move(element));
    }
    Json data = Json::object();
    data["list_id"] = listId;
    // A base of 0 marks a record that has never been stored.
    data["base"] = 0;
    data["envelope"] = encryptContent(crypto, list, listKey.view(), "list", listId, listId, 1);
    // Seals the list key under the master key with the same context (user id, list id, version)
    // that openListKey uses to open an owner's box.
    data["owner_key"] = crypto.seal(listKey.view(), master, "owner-key", {account_.userId(), listId, 1});
    data["items"] = std::move(items);

    Json draft = Json::object();
    draft["list"] = std::move(list);
    // The draft keeps the plain list and entries so that the change can be shown, reviewed and
    // retried.
    draft["items"] = Json(entries);
    co_await _write("create", std::move(data), std::move(draft), std::move(replacing));
}

QCoro::Task<> ListRepository::updateList(std::string listId, Json list, std::optional<EditBase> opened)
{
    return serial_.run([this, listId = std::move(listId), list = std::move(list), opened = std::move(opened)] {
        return _updateList(listId, list, opened);
    });
}

QCoro::Task<> ListRepository::_updateList(std::string listId, Json list, std::optional<EditBase> opened)
{
    account_.masterKey(); // the draft is sealed under it: a locked vault fails before anything else
    const ListViewData& view = getList(listId);
    const Json keyVersion = keyVersionOf(view);
    // Passing the list's trashed state means an edit of a list moved to the trash keeps the
    // editor's base when a server can review it.
    Basis basis = basisOf("list", std::move(list), Json(view.version()), *view.list, view.deleted(), opened,
                          account_.client() != nullptr);
    Json data = Json::object();
    data["list_id"] = listId;
    data["base"] = basis.version;
    data["key_version"] = keyVersion;
    // The envelope is sealed under the list's current key version, even when the base is the older
    // opened version.
    data["envelope"] = encryptContent(account_.crypto(), basis.content, _keyOf(listId).view(), "list", listId, listId,
                                      keyVersion.get<std::int64_t>());
    Json draft = Json::object();
    draft["list"] = std::move(basis.content);
    draft["base"] = std::move(basis.baseContent);
    co_await _write("list_update", std::move(data), std::move(draft));
}

QCoro::Task<> ListRepository::saveItem(std::string listId, Json entry, std::optional<std::string> itemId,
                                       std::optional<EditBase> opened)
{
    return serial_.run([this, listId = std::move(listId), entry = std::move(entry), itemId = std::move(itemId),
                        opened = std::move(opened)] { return _saveItem(listId, entry, itemId, opened); });
}

QCoro::Task<> ListRepository::_saveItem(std::string listId, Json entry, std::optional<std::string> itemId,
                                        std::optional<EditBase> opened)
{
    account_.masterKey(); // the draft is sealed under it: a locked vault fails before anything else
    const ListViewData& view = getList(listId);
    // Without `itemId` this is a new item. The basis keeps version 0 and no base content, which
    // makes the action "item_create".
    const std::string id = itemId ? *itemId : newUuid();
    Basis basis{std::move(entry), Json(0), Json()};
    if (itemId) {
        const EntryData& current = itemOf(view, id);
        basis = basisOf("item", std::move(basis.content), current.row->at("version"), *current.entry,
                        current.deleted(), opened, account_.client() != nullptr);
    }
    const Json keyVersion = keyVersionOf(view);
    Json data = Json::object();
    data["id"] = id;
    data["list_id"] = listId;
    data["base"] = basis.version;
    data["key_version"] = keyVersion;
    data["envelope"] = encryptContent(account_.crypto(), basis.content, _keyOf(listId).view(), "item", id, listId,
                                      keyVersion.get<std::int64_t>());
    // Only a new item reaches this point with version 0. An update also keeps its base content in
    // the draft for a later merge.
    const bool created = basis.version == 0;
    Json draft = Json::object();
    draft["entry"] = std::move(basis.content);
    // Records in the draft whether the list is the user's own.
    draft["owned"] = view.own();
    if (!created)
        draft["base"] = std::move(basis.baseContent);
    std::string action = created ? "item_create" : "item_update";
    co_await _write(std::move(action), std::move(data), std::move(draft));
}

QCoro::Task<> ListRepository::itemAction(std::string action, std::string listId, std::string itemId)
{
    return serial_.run([this, action = std::move(action), listId = std::move(listId), itemId = std::move(itemId)] {
        return _itemAction(action, listId, itemId);
    });
}

QCoro::Task<> ListRepository::_itemAction(std::string action, std::string listId, std::string itemId)
{
    requireOneOf(action, {"item_delete", "item_restore", "item_purge"});
    const ListViewData& view = getList(listId);
    Json data = Json::object();
    data["id"] = itemId;
    data["list_id"] = listId;
    // The base is the item's current version. itemOf also finds trashed items, so restore and
    // purge can name them.
    data["base"] = itemOf(view, itemId).row->at("version");
    data["key_version"] = keyVersionOf(view);
    co_await _write(std::move(action), std::move(data));
}

QCoro::Task<> ListRepository::listAction(std::string action, std::string listId, Json extra)
{
    return serial_.run([this, action = std::move(action), listId = std::move(listId), extra = std::move(extra)] {
        return _listAction(action, listId, extra);
    });
}

QCoro::Task<> ListRepository::_listAction(std::string action, std::string listId, Json extra)
{
    requireOneOf(action, {"list_archive", "list_delete", "list_restore", "list_purge"});
    const ListViewData& view = getList(listId);
    Json data = Json::object();
    data["list_id"] = listId;
    data["base"] = view.version();
    if (extra.is_object()) {
        // Keys in `extra` are added after the defaults and replace any of the same name.
        for (auto& [key, value] : extra.items())
            data[key] = value;
    }
    co_await _write(std::move(action), std::move(data));
}

const ListViewData* ListRepository::_widgetListForWrite(const std::string& listId) const
{
    const auto found = std::find_if(lists_.begin(), lists_.end(),
                                    [&listId](const ListViewData& list) { return list.id() == listId; });
    // Widget writes reach only lists in the projection that are writable and not archived.
    // Otherwise the result is null and the callers return false.
    return found != lists_.end() && found->writable() && !found->archived() ? &*found : nullptr;
}

QCoro::Task<bool> ListRepository::setItemDone(std::string listId, std::string itemId, bool done)
{
    return serial_.run([this, listId = std::move(listId), itemId = std::move(itemId), done] {
        return _setItemDone(listId, itemId, done);
    });
}

QCoro::Task<bool> ListRepository::_setItemDone(std::string listId, std::string itemId, bool done)
{
    const ListViewData* list = _widgetListForWrite(listId);
    if (!list)
        co_return false;
    const auto item = std::find_if(list->items.begin(), list->items.end(), [&itemId](const EntryData& entry) {
        // Trashed items do not match, so the widget cannot change them.
        return entry.id() == itemId && !entry.deleted();
    });
    if (item == list->items.end())
        co_return false;
    const auto current = item->entry->find("done");
    // A missing or non-boolean "done" counts as not done. When the state already matches, nothing
    // is written, yet the call still reports success.
    const bool isDone = current != item->entry->end() && current->is_boolean() && current->get<bool>();
    if (isDone != done) {
        Json entry = *item->entry;
        entry["done"] = done;
        // Calls the private save directly, since this task already holds its turn on the queue.
        // With no editor base, the full entry is written against the item's current version.
        co_await _saveItem(listId, std::move(entry), itemId);
    }
    co_return true;
}

QCoro::Task<bool> ListRepository::addWidgetItem(std::string listId, std::string name)
{
    return serial_.run([this, listId = std::move(listId), name = std::move(name)] { return _addWidgetItem(listId, name); });
}

QCoro::Task<bool> ListRepository::_addWidgetItem(std::string listId, std::string name)
{
    const ListViewData* list = _widgetListForWrite(listId);
    if (!list)
        co_return false;
    std::int64_t position = 0;
    if (!list->items.empty()) {
        // The new item goes one above the largest position, counting trashed items: positions 0, 3
        // and 1 give 4, and an empty list gives 0.
        std::int64_t largest = list->items.front().position();
        for (const auto& item : list->items)
            largest = std::max(largest, item.position());
        position = largest + 1;
    }
    Json entry = Json::object();
    entry["name"] = std::move(name);
    entry["done"] = false;
    entry["position"] = position;
    co_await _saveItem(listId, std::move(entry), std::nullopt);
    co_return true;
}

QCoro::Task<> ListRepository::personal(std::string kind, std::string recordId, Json content)
{
    return serial_.run([this, kind = std::move(kind), recordId = std::move(recordId), content = std::move(content)] {
        return _savePersonal(kind, recordId, content);
    });
}

QCoro::Task<> ListRepository::setPreference(std::string key, Json value)
{
    return serial_.run([this, key = std::move(key), value = std::move(value)] {
        // The whole preferences record is saved, so the current one is copied and only `key` is
        // replaced.
        Json preferences = preferences_;
        preferences[key] = value;
        return _savePersonal("preferences", account_.userId(), std::move(preferences));
    });
}

QCoro::Task<> ListRepository::setListCompletionCountVisible(std::string listId, bool visible)
{
    return serial_.run(
        [this, listId = std::move(listId), visible] { return _setListCompletionCountVisible(listId, visible); });
}

QCoro::Task<> ListRepository::_setListCompletionCountVisible(std::string listId, bool visible)
{
    const auto hiddenList = _hiddenCompletionCounts();
    std::vector<std::string> hidden = hiddenList.value_or(std::vector<std::string>{});
    const auto found = std::find(hidden.begin(), hidden.end(), listId);
    // Writes nothing when the state already matches: visible and not listed, or hidden and listed.
    if (visible == (found == hidden.end()))
        co_return;
    if (visible)
        hidden.erase(found);
    else
        hidden.push_back(listId);
    Json preferences = preferences_;
    preferences["hidden_completion_counts"] = hidden;
    co_await _savePersonal("preferences", account_.userId(), std::move(preferences));
}

QCoro::Task<> ListRepository::_savePersonal(std::string kind, std::string recordId, Json content)
{
    std::optional<std::int64_t> base;
    // A queued, unrefused save of the same personal record sets the base one above that change's
    // base. Successive saves made before a sync therefore chain: a queued base of 4 gives 5. The
    // last matching change wins.
    for (const auto& change : changes_) {
        const Json& data = change.body.value("data", Json::object());
        if (!change.rejection && change.body.value("action", "") == "personal" && data.value("kind", "") == kind
            && data.value("id", "") == recordId)
            base = data.value("base", std::int64_t{0}) + 1;
    }
    // With no such change, the base is the highest stored version of the record, or 0 when there
    // is none.
    if (!base) {
        base = 0;
        for (const auto& record : snapshot_->personal) {
            if (record->value("kind", "") == kind && record->value("id", "") == recordId)
                base = std::max(*base, record->value("version", std::int64_t{0}));
        }
    }
    Json data = Json::object();
    data["id"] = recordId;
    data["kind"] = kind;
    data["base"] = *base;
    // A favorite's record id is the list id, which is also sent as "list_id".
    if (kind == "favorite")
        data["list_id"] = recordId;
    // Personal content is sealed under the master key, bound to the user and the record id, not
    // under any list key.
    data["envelope"] = account_.crypto().sealJson(content, account_.masterKey(), kind, {account_.userId(), recordId});
    co_await _write("personal", std::move(data));
}

QCoro::Task<> ListRepository::_write(std::string action, Json data, std::optional<Json> draft,
                                     std::optional<std::string> replacing)
{
    account_.masterKey(); // a locked vault writes nothing, whatever the change needs to open
    const std::string changeId = newUuid();
    const QDateTime now = clock_.now();
    Json body = Json::object();
    body["action"] = std::move(action);
    body["data"] = std::move(data);
    body["time"] = utcText(now);
    // The draft is sealed with the change id, so it belongs to this change only.
    if (draft)
        body["draft_box"] = sealDraft(account_, *draft, changeId);

    // Every change but a new list and a personal record touches the one list it names: only that list is
    // projected again.
    const std::string& changed = body.at("action").get_ref<const std::string&>();
    std::optional<SyncOutcome::Touched> touched;
    // Records the snapshot the change was made against and the one list it names. "data" without
    // "list_id" names the list "".
    if (changed != "create" && changed != "personal")
        touched = SyncOutcome::Touched{snapshot_, {body.at("data").value("list_id", std::string())}};
    // With a client, the change is queued in the store (removing the conflict it replaces) and
    // projected from there, to be sent by a later sync.
    if (account_.client()) {
        // The request size is checked before anything is stored, so a change that cannot be sent
        // is never queued.
        requireSendable(body.at("data"));
        const PendingChange change{changeId, std::move(body), std::nullopt};
        co_await store_->queue(change, std::move(replacing));
        co_await _load(nullptr, std::move(touched));
    } else {
        // Without a client, the change is applied straight to the snapshot and stored. The
        // resulting snapshot is handed to the reload instead of being read back.
        LocalWrite write = applyLocally(*snapshot_, body, account_.userId(), now);
        co_await store_->writeLocal(write.snapshot, std::move(write.changedItems), std::move(write.removedItemIds),
                                    write.rewrite);
        co_await _load(write.snapshot, std::move(touched));
    }
    // Requested in both modes, after the change is stored and projected.
    syncSoon();
}

const SecretBytes& ListRepository::_keyOf(const std::string& listId) const
{
    // Lists without an opened key fail with Error "not_found" instead of sealing under no key.
    const auto found = listKeys_.find(listId);
    if (found == listKeys_.end())
        throw Error("not_found", "no key for list " + listId);
    return found->second;
}

} // namespace pw
