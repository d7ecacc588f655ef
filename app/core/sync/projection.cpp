// The projection: the snapshot with the queued changes laid over it, opened and turned into the screens' lists.
#include "core/account/account.h"
#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/common/parallel_for.h"
#include "core/database/local_store.h"
#include "core/security/vault_crypto.h"
#include "core/sync/list_repository.h"
#include "core/sync/overlay.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace pw {

namespace {

// The member, or null: compared in place, never copied.
const Json& member(const Json& record, const char* key)
{
    static const Json none;
    const auto found = record.find(key);
    return found != record.end() ? *found : none;
}

// Only the vault being locked stops a projection; any other failure to open one record leaves that record out.
template <typename F>
bool opened(F&& f)
{
    try {
        f();
        return true;
    } catch (const StateError&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

bool sameOwnList(const Json& before, const Json& now)
{
    if (&before == &now)
        return member(now, "role") == "owner";
    for (const char* key : {"id", "role", "key_version", "key_box", "envelope"}) {
        if (member(before, key) != member(now, key))
            return false;
    }
    return member(now, "role") == "owner";
}

// The previous projection's items of one list, looked up by id. Items mostly keep their places, so the same
// position is tried first and the index is built only when that misses.
class ItemReuse {
public:
    explicit ItemReuse(const ListViewData* before) : before_(before) {}

    const EntryData* find(const JsonRef& record, std::string_view id, std::size_t position)
    {
        if (!before_)
            return nullptr;
        if (position < before_->items.size()) {
            const EntryData& there = before_->items[position];
            if (there.row == record || there.id() == id)
                return &there;
        }
        if (index_.empty()) {
            for (const auto& item : before_->items)
                index_.emplace(item.id(), &item);
        }
        const auto found = index_.find(id);
        return found == index_.end() ? nullptr : found->second;
    }

private:
    const ListViewData* before_;
    std::unordered_map<std::string_view, const EntryData*> index_;
};

// One list's view and key with its items as far as they need no opening: the key and content opened again
// unless an own list's record did not change, each item kept unless its record changed under the same key. The
// items still to open are opened for all lists together (`openItems`), then `finished` puts the view together.
struct ListPlan {
    struct Slot {
        JsonRef record;
        std::optional<EntryData> kept;
        JsonRef opened; // set by openItems; null when it did not open
    };
    ListViewData view;
    std::string listId;
    SecretBytes key;
    std::int64_t keyVersion = 0;
    std::vector<Slot> entries;
};

// None when the list does not open; `failed` is set then.
std::optional<ListPlan> planList(const Account& account, const TrustedKeys& trusted, const JsonRef& record,
                                 const std::vector<JsonRef>* items, const ListViewData* before,
                                 const SecretBytes* oldKey, bool favorite, bool& failed)
{
    const VaultCrypto& crypto = account.crypto();
    const std::string listId(textMember(*record, "id"));
    if (!oldKey)
        before = nullptr;
    ListPlan plan{{record, nullptr, {}, favorite}, listId, {}, 0, {}};
    if (before && sameOwnList(*before->row, *record)) {
        // An own list whose record did not change opens to the same key and content as before.
        plan.key = oldKey->clone();
        plan.keyVersion = record->at("key_version").get<std::int64_t>();
        plan.view.list = before->list;
    } else {
        const bool listOpened = opened([&] {
            plan.key = openListKey(account, *record, trusted);
            plan.keyVersion = record->at("key_version").get<std::int64_t>();
            plan.view.list = std::make_shared<const Json>(
                decryptContent(crypto, *record, plan.key.view(), "list", listId, listId, plan.keyVersion));
        });
        if (!listOpened) {
            failed = true;
            return std::nullopt;
        }
    }

    // Items of an unchanged list key keep their decrypted content when their record did not change.
    const bool reuse = before && *oldKey == plan.key
        && member(*before->row, "key_version") == member(*record, "key_version")
        && before->role() == record->value("role", Json("owner"))
        && member(*before->row, "owner_id") == member(*record, "owner_id");
    ItemReuse reusable(reuse ? before : nullptr);
    if (!items)
        return plan;
    plan.entries.reserve(items->size());
    for (const auto& item : *items) {
        auto& slot = plan.entries.emplace_back(ListPlan::Slot{item, std::nullopt, nullptr});
        const EntryData* reused = reusable.find(item, textMember(*item, "id"), plan.entries.size() - 1);
        if (!reused)
            continue;
        if (reused->row == item) {
            slot.kept = *reused; // what it read from its record holds too
        } else if (member(*reused->row, "version") == member(*item, "version")
                   && member(*reused->row, "envelope") == member(*item, "envelope")) {
            slot.kept = EntryData{item, reused->entry};
        }
    }
    return plan;
}

// Opens the items the plans could not keep, on every core. Only the vault being locked stops it.
void openItems(const VaultCrypto& crypto, std::vector<ListPlan*> plans)
{
    std::vector<std::pair<const ListPlan*, ListPlan::Slot*>> toOpen;
    for (ListPlan* plan : plans) {
        for (auto& slot : plan->entries) {
            if (!slot.kept)
                toOpen.emplace_back(plan, &slot);
        }
    }
    constexpr std::size_t serialBelow = 64; // one edit opens one item: no thread is woken for it
    parallelFor(
        toOpen.size(),
        [&](std::size_t i) {
            const auto& [plan, slot] = toOpen[i];
            opened([&] {
                slot->opened = std::make_shared<const Json>(decryptContent(crypto, *slot->record, plan->key.view(),
                                                                           "item", std::string(textMember(*slot->record, "id")),
                                                                           plan->listId, plan->keyVersion));
            });
        },
        serialBelow);
}

// The plan's view, its items in their records' order; `failed` is set when one of them did not open.
std::pair<ListViewData, SecretBytes> finished(ListPlan&& plan, bool& failed)
{
    plan.view.items.reserve(plan.entries.size());
    for (auto& slot : plan.entries) {
        if (slot.kept)
            plan.view.items.push_back(std::move(*slot.kept));
        else if (slot.opened)
            plan.view.items.emplace_back(std::move(slot.record), std::move(slot.opened));
        else
            failed = true;
    }
    return {std::move(plan.view), std::move(plan.key)};
}

} // namespace

QCoro::Task<> ListRepository::_load(SnapshotRef savedSnapshot, std::optional<SyncOutcome::Touched> touched)
{
    // No co_await inside a conditional expression: GCC 12 miscompiles it.
    SnapshotRef snapshot = std::move(savedSnapshot);
    if (!snapshot)
        snapshot = co_await store_->snapshot();
    std::vector<PendingChange> changes = co_await store_->changes();
    snapshot_ = std::move(snapshot);
    changes_ = std::move(changes);
    _project(touched ? &*touched : nullptr);
}

void ListRepository::_project(const SyncOutcome::Touched* touched)
{
    if (touched && touched->since == projected_ && _projectTouched(touched->lists))
        return;
    // The old keys are wiped when this map goes, whether the projection succeeded or not.
    const ListKeys oldKeys = std::exchange(listKeys_, {});
    projected_ = nullptr;
    _projectWithKeys(oldKeys);
}

bool ListRepository::_projectTouched(const std::unordered_set<std::string>& touched)
{
    // The other lists' views hold when the last projection showed every list of the snapshot, no trash period
    // ended, and the queued changes laid over them are the same: every change laid over last time is still
    // queued, and every new one changes a touched list.
    const QDateTime now = clock_.now();
    if (decryptionFailed_ || now >= nextExpiry_ || snapshot_->lists.size() != lists_.size())
        return false;
    std::unordered_set<std::string> overlaid;
    std::vector<const Json*> overlays; // laid over the touched lists, in the order they were queued
    for (const auto& change : changes_) {
        if (change.rejection)
            continue;
        overlaid.insert(change.id);
        const std::string action = change.body.value("action", std::string());
        const auto data = change.body.find("data");
        const bool onTouched = action != "create" && action != "personal" && data != change.body.end()
            && data->is_object() && touched.contains(data->value("list_id", std::string()));
        if (onTouched)
            overlays.push_back(&change.body);
        else if (!overlaid_.contains(change.id))
            return false;
    }
    for (const auto& id : overlaid_) {
        if (!overlaid.contains(id))
            return false;
    }
    const bool mayHaveExpired = now.toMSecsSinceEpoch() >= snapshot_->noPurgeBefore || !overlays.empty();
    std::unordered_map<std::string_view, JsonRef> records;
    for (const auto& list : snapshot_->lists) {
        if (mayHaveExpired && isExpired(*list, now))
            return false;
        records.emplace(textMember(*list, "id"), list);
    }
    std::unordered_map<std::string_view, std::vector<JsonRef>> groups;
    for (const auto& view : lists_) {
        if (!records.contains(view.id()))
            return false;
        if (touched.contains(view.id()))
            groups[view.id()];
    }
    for (const auto& item : snapshot_->items) {
        const auto group = groups.find(textMember(*item, "list_id"));
        if (group != groups.end() && !(mayHaveExpired && isExpired(*item, now)))
            group->second.push_back(item);
    }
    if (!overlays.empty()) {
        // The touched lists' records with the queued changes laid over them, as the full projection would.
        Snapshot touchedRecords;
        for (const auto& [id, items] : groups) {
            touchedRecords.lists.push_back(records.at(id));
            touchedRecords.items.insert(touchedRecords.items.end(), items.begin(), items.end());
        }
        RecordMaps maps = RecordMaps::of(touchedRecords);
        for (const Json* body : overlays)
            applyOverlay(maps, *body, account_.userId());
        for (auto& [id, items] : groups) {
            const JsonRef* list = maps.lists.find(id);
            if (!list || isExpired(**list, now))
                return false; // gone from the overview: the full projection's to show
            records[id] = *list;
            items.clear();
        }
        maps.items.forEach([&](std::string_view, const JsonRef& item) {
            const auto group = groups.find(textMember(*item, "list_id"));
            if (group != groups.end() && !isExpired(*item, now))
                group->second.push_back(item);
        });
    }

    // Every touched list opens before any view changes: a failure is the full projection's to tell.
    std::vector<std::pair<std::size_t, ListPlan>> plans;
    bool failed = false;
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const ListViewData& before = lists_[i];
        const auto group = groups.find(before.id());
        if (group == groups.end())
            continue;
        const auto oldKey = listKeys_.find(before.id());
        auto plan = planList(account_, trusted_, records.at(before.id()), &group->second, &before,
                             oldKey != listKeys_.end() ? &oldKey->second : nullptr, before.favorite, failed);
        if (!plan)
            return false;
        plans.emplace_back(i, std::move(*plan));
    }
    std::vector<ListPlan*> toOpen;
    for (auto& [index, plan] : plans)
        toOpen.push_back(&plan);
    openItems(account_.crypto(), std::move(toOpen));
    std::vector<std::pair<std::size_t, std::pair<ListViewData, SecretBytes>>> rebuilt;
    for (auto& [index, plan] : plans) {
        rebuilt.emplace_back(index, finished(std::move(plan), failed));
        if (failed)
            return false;
    }

    const auto noteExpiry = [&](const std::optional<QDateTime>& purgeAt) {
        if (purgeAt && *purgeAt >= now && *purgeAt < nextExpiry_)
            nextExpiry_ = *purgeAt;
    };
    for (auto& [index, projected] : rebuilt) {
        auto& [view, key] = projected;
        noteExpiry(view.purgeAt());
        for (const auto& item : view.items)
            noteExpiry(item.purgeAt());
        listKeys_[view.id()] = std::move(key);
        lists_[index] = std::move(view);
    }
    overlaid_ = std::move(overlaid);
    conflicts_.clear();
    for (const auto& change : changes_) {
        if (change.rejection)
            conflicts_.push_back(change);
    }
    projected_ = snapshot_;
    _notify();
    return true;
}

void ListRepository::_projectWithKeys(const ListKeys& oldKeys)
{
    const VaultCrypto& crypto = account_.crypto();
    const std::string& userId = account_.userId();
    const QDateTime now = clock_.now();

    std::unordered_map<std::string_view, const ListViewData*> previous;
    for (const auto& list : lists_)
        previous.emplace(list.id(), &list);

    RecordMaps maps = RecordMaps::of(*snapshot_);
    for (const auto& change : changes_) {
        if (!change.rejection)
            applyOverlay(maps, change.body, userId);
    }

    // Shared lists gone from the account's state without this device leaving them: the user was removed from
    // them, or their owner deleted them.
    for (const auto& list : lists_) {
        if (list.own() || isExpired(*list.row, now) || maps.lists.find(list.id()))
            continue;
        if (leftLists_.erase(list.id()) == 0)
            removedLists_.push_back(list.list->value("name", std::string()));
    }

    conflicts_.clear();
    for (const auto& change : changes_) {
        if (change.rejection)
            conflicts_.push_back(change);
    }

    trusted_.clear();
    std::unordered_set<std::string> favorites;
    preferences_ = Json::object();
    decryptionFailed_ = false;
    const ByteView master = account_.masterKey();
    maps.personal.forEach([&](std::string_view, const JsonRef& record) {
        const std::string kind(textMember(*record, "kind"));
        const std::string id(textMember(*record, "id"));
        Json content;
        if (!opened([&] { content = crypto.openJson(record->at("envelope"), master, kind, {userId, id}); })) {
            decryptionFailed_ = true;
            return;
        }
        if (kind == "trust") {
            trusted_[id] = std::move(content);
        } else if (kind == "favorite") {
            const auto favorite = content.find("favorite");
            if (favorite != content.end() && *favorite == true)
                favorites.insert(id);
        } else if (kind == "preferences") {
            preferences_ = std::move(content);
        }
    });

    // The projection depends on the time only through trash periods that end: remember the next one.
    QDateTime nextExpiry;
    const auto noteExpiry = [&](const Json& record) {
        const auto purgeAt = lenientTime(record, "purge_at");
        if (purgeAt && *purgeAt >= now && (!nextExpiry.isValid() || *purgeAt < nextExpiry))
            nextExpiry = *purgeAt;
    };
    std::unordered_map<std::string_view, std::vector<JsonRef>> groups; // views into the records, which outlive it
    maps.items.forEach([&](std::string_view, const JsonRef& item) {
        if (!isExpired(*item, now)) {
            noteExpiry(*item);
            groups[textMember(*item, "list_id")].push_back(item);
        }
    });

    std::vector<std::pair<std::string_view, JsonRef>> records;
    maps.lists.forEach([&](std::string_view, const JsonRef& list) {
        records.emplace_back(textMember(*list, "created_at"), list);
    });
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<ListPlan> plans;
    plans.reserve(records.size());
    for (const auto& [created, record] : records) {
        if (isExpired(*record, now))
            continue;
        noteExpiry(*record);
        const std::string listId(textMember(*record, "id"));
        const auto old = previous.find(listId);
        const auto oldKey = oldKeys.find(listId);
        const auto group = groups.find(listId);
        auto plan = planList(account_, trusted_, record, group != groups.end() ? &group->second : nullptr,
                             old != previous.end() ? old->second : nullptr,
                             oldKey != oldKeys.end() ? &oldKey->second : nullptr, favorites.contains(listId),
                             decryptionFailed_);
        if (plan)
            plans.push_back(std::move(*plan));
    }
    std::vector<ListPlan*> toOpen;
    for (auto& plan : plans)
        toOpen.push_back(&plan);
    openItems(crypto, std::move(toOpen));
    std::vector<ListViewData> next;
    next.reserve(plans.size());
    for (auto& plan : plans) {
        auto [view, key] = finished(std::move(plan), decryptionFailed_);
        listKeys_.emplace(view.id(), std::move(key));
        next.push_back(std::move(view));
    }

    lists_ = std::move(next);
    projected_ = snapshot_;
    overlaid_.clear();
    for (const auto& change : changes_) {
        if (!change.rejection)
            overlaid_.insert(change.id);
    }
    // Without any trash period to end, a projection of the same state stays the same for good.
    nextExpiry_ = nextExpiry.isValid() ? nextExpiry : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2);
    _notify();
}

} // namespace pw
