/*
 * Drives one simulated soak device. act makes a random change or settles a conflict through the
 * device's ListRepository, churn takes the device offline and back on a random timer, and finish
 * brings it back and syncs until nothing is pending. Before each action the ids of pending changes
 * and conflicts are taken, so that _record can add to `made` exactly the entries the action
 * created, even when it threw part-way. All randomness comes from the caller's generator, so one
 * seed drives every device.
 */
#include "soak_device.h"

#include <algorithm>
#include <vector>

namespace pw::bench {

using namespace std::chrono_literals;

namespace {

template <typename T>
const T& pick(const std::vector<T>& from, std::mt19937& random)
{
    // `from` must not be empty; callers check before picking.
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

bool chance(double probability, std::mt19937& random)
{
    return std::bernoulli_distribution(probability)(random);
}

std::chrono::milliseconds between(int low, int high, std::mt19937& random)
{
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(low, high)(random));
}

} // namespace

SoakDevice::SoakDevice(std::string name, const std::string& base, Offline offline,
                       std::unique_ptr<e2e::ServerProcess> server)
    : name_(std::move(name)), mode_(offline), server_(std::move(server)),
      node_(server_ ? server_->base() : base, QString::fromStdString(name_))
{
}

std::set<std::string> SoakDevice::_changeIds() const
{
    std::set<std::string> ids;
    for (const auto& change : node_.lists().changes())
        ids.insert(change.id);
    for (const auto& change : node_.lists().conflicts())
        ids.insert(change.id);
    return ids;
}

void SoakDevice::_record(const std::set<std::string>& before)
{
    // Pending changes and conflicts together, matching _changeIds.
    std::vector<PendingChange> all = node_.lists().changes();
    const auto& conflicts = node_.lists().conflicts();
    all.insert(all.end(), conflicts.begin(), conflicts.end());
    for (const auto& change : all) {
        // Only ids new since `before` and not yet recorded, so the action and data first seen for
        // a change are kept even after it turns into a conflict.
        if (!before.contains(change.id) && !made.contains(change.id))
            made[change.id] = {{"action", change.body.value("action", "")},
                               {"data", change.body.value("data", Json::object())}};
    }
}

// The counter never goes back, so "a1d2 item 1", "a1d2 list 2" and so on never repeat on one
// device.
std::string SoakDevice::_marker(const char* what) { return name_ + " " + what + " " + std::to_string(++counter_); }

bool SoakDevice::act(std::mt19937& random)
{
    if (!node_.isOpen())
        return false;
    ListRepository& lists = node_.lists();
    // When conflicts are waiting, one action in five settles one of them.
    if (!lists.conflicts().empty() && chance(0.2, random))
        return _resolveConflict(random);

    std::vector<std::string> writable;
    for (const auto& list : lists.lists()) {
        if (list.writable() && !list.deleted() && !list.archived())
            writable.push_back(list.id());
    }
    // 0 creates a list (only below 8 writable lists, and always when there is none), 1–4 add an
    // item, 5–7 rename an item, 8–9 toggle done, 10 restores or deletes, 11 renames the list; kind
    // 0 at 8 lists, or any kind on a list with no live item, adds an item.
    const int kind = std::uniform_int_distribution<int>(0, 11)(random);
    const std::set<std::string> before = _changeIds();
    try {
        if (writable.empty() || (kind == 0 && writable.size() < 8)) {
            std::vector<Json> entries;
            for (int i = std::uniform_int_distribution<int>(0, 3)(random); i > 0; --i)
                entries.push_back({{"name", _marker("item")}, {"done", false}});
            e2e::finish(lists.create({{"name", _marker("list")}}, std::move(entries)));
        } else {
            const std::string listId = pick(writable, random);
            const ListViewData& list = lists.getList(listId);
            std::vector<std::string> live;
            std::vector<std::string> trashed;
            for (const auto& item : list.items)
                (item.deleted() ? trashed : live).push_back(item.id());
            if (kind <= 4 || live.empty()) {
                e2e::finish(lists.saveItem(listId, {{"name", _marker("item")}, {"done", false}}));
            } else if (kind == 11) {
                Json content = *list.list;
                content["name"] = _marker("list");
                e2e::finish(lists.updateList(listId, std::move(content)));
            } else {
                const std::string itemId = pick(live, random);
                const auto item = std::find_if(list.items.begin(), list.items.end(),
                                               [&](const EntryData& e) { return e.id() == itemId; });
                Json entry = *item->entry;
                if (kind <= 7) {
                    entry["name"] = _marker("item");
                    e2e::finish(lists.saveItem(listId, std::move(entry), itemId));
                } else if (kind <= 9) {
                    e2e::finish(lists.setItemDone(listId, itemId, !entry.value("done", false)));
                } else if (!trashed.empty() && chance(0.5, random)) {
                    e2e::finish(lists.itemAction("item_restore", listId, pick(trashed, random)));
                } else {
                    e2e::finish(lists.itemAction("item_delete", listId, itemId));
                }
            }
        }
    } catch (const std::exception&) {
        // A refusal can still leave a queued change, so it is recorded as well.
        _record(before);
        return false;
    }
    _record(before);
    return true;
}

bool SoakDevice::_resolveConflict(std::mt19937& random)
{
    ListRepository& lists = node_.lists();
    const PendingChange conflict = pick(lists.conflicts(), random);
    // A conflict that cannot be retried, or has no draft, is discarded.
    const std::optional<Json> draft = lists.canRetry(conflict) ? lists.conflictDraft(conflict) : std::nullopt;
    const std::set<std::string> before = _changeIds();
    try {
        if (draft) {
            retried.insert(conflict.id);
            e2e::finish(lists.retryConflict(conflict, *draft));
        } else {
            discarded.insert(conflict.id);
            e2e::finish(lists.discardConflict(conflict));
        }
    } catch (const std::exception&) {
        // If the conflict is gone despite the exception, the decision was made and stays recorded.
        if (_changeIds().contains(conflict.id)) { // nothing was decided after all
            retried.erase(conflict.id);
            discarded.erase(conflict.id);
        }
        _record(before);
        return false;
    }
    _record(before);
    return true;
}

void SoakDevice::churn(std::mt19937& random)
{
    if (mode_ == Offline::never)
        return;
    // The first call only starts the timer; the first switch comes 2 to 8 s later.
    if (!sinceChurn_.isValid()) {
        sinceChurn_.start();
        nextChurn_ = between(2000, 8000, random);
        return;
    }
    if (sinceChurn_.elapsed() < nextChurn_.count())
        return;
    if (offline_) {
        _comeBack();
        // Online spells last 3 to 10 s; offline spells 1 to 4 s with an own server, 0.3 to 1.5 s
        // when the lists are closed.
        nextChurn_ = between(3000, 10000, random);
    } else {
        _goOffline(random);
    }
    sinceChurn_.restart();
}

void SoakDevice::_goOffline(std::mt19937& random)
{
    if (mode_ == Offline::ownServer) {
        server_->kill();
        nextChurn_ = between(1000, 4000, random);
    } else {
        node_.close();
        nextChurn_ = between(300, 1500, random);
    }
    offline_ = true;
    ++offlinePeriods_;
}

void SoakDevice::_comeBack()
{
    if (mode_ == Offline::ownServer)
        server_->start();
    else
        node_.openLists();
    offline_ = false;
}

bool SoakDevice::finish()
{
    if (offline_)
        _comeBack();
    // Syncs again and again for up to 60 s; a sync that throws counts as not done yet.
    return e2e::waitUntil(
        [&] {
            try {
                e2e::finish(node_.lists().sync());
            } catch (const std::exception&) {
                return false;
            }
            return node_.lists().online() && node_.lists().pendingCount() == 0;
        },
        60s);
}

} // namespace pw::bench
