/*
 * Merges a server's changes answer into a stored snapshot, reusing every unchanged record.
 * applyChanges takes ownership of the answer so its records and id strings can be referenced. It
 * checks the four record kinds and list_ids, rebuilds the lists in list_ids order and merges
 * personal records by kind and id. It then walks the stored items in seq order, replacing,
 * dropping or keeping each one, and merges the new items in by seq. Along the way it gathers what
 * changed for the caller and carries the purge bound forward.
 */
#include "core/model/snapshot_changes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace pw {

namespace {

using Records = std::unordered_map<std::string_view, JsonRef>;

// The answer's records of one kind, sharing the answer; none when a record is not an object.
std::optional<std::vector<JsonRef>> recordsOf(const std::shared_ptr<const Json>& answer, const char* key)
{
    std::vector<JsonRef> records;
    const auto found = answer->find(key);
    // A kind the answer leaves out or sends as null yields no records, not a failure.
    if (found == answer->end() || found->is_null())
        return records;
    if (!found->is_array())
        return std::nullopt;
    records.reserve(found->size());
    for (const auto& record : *found) {
        if (!record.is_object())
            return std::nullopt;
        records.push_back(JsonRef(answer, &record));
    }
    return records;
}

// Non-string entries are skipped, and a missing or non-array key gives an empty set; the views
// point into `answer`, which must outlive the set.
std::unordered_set<std::string_view> textsOf(const Json& answer, const char* key)
{
    std::unordered_set<std::string_view> texts;
    const auto found = answer.find(key);
    if (found != answer.end() && found->is_array()) {
        for (const auto& text : *found) {
            if (text.is_string())
                texts.insert(text.get_ref<const std::string&>());
        }
    }
    return texts;
}

std::optional<std::int64_t> seqOf(const Json& item)
{
    const auto found = item.find("seq");
    // Only an integer seq counts; a string or fractional one gives none, which makes applyChanges
    // fail.
    if (found == item.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<std::int64_t>();
}

std::vector<JsonRef> mergedLists(const Snapshot& stored, const Json& listIds, const std::vector<JsonRef>& changed,
                                 bool& complete)
{
    // Answer records override stored ones with the same id; a list absent from list_ids is not
    // copied, so it is dropped.
    Records known;
    for (const auto& list : stored.lists)
        known[textMember(*list, "id")] = list;
    for (const auto& list : changed)
        known[textMember(*list, "id")] = list;
    std::vector<JsonRef> lists;
    lists.reserve(listIds.size());
    for (const auto& id : listIds) {
        const auto found = id.is_string() ? known.find(id.get_ref<const std::string&>()) : known.end();
        // One id that is neither stored nor sent, or is not a string, makes the whole merge
        // unusable.
        if (found == known.end()) {
            complete = false;
            return {};
        }
        lists.push_back(found->second);
    }
    return lists;
}

std::vector<JsonRef> mergedPersonal(const Snapshot& stored, const std::vector<JsonRef>& changed)
{
    std::vector<JsonRef> personal = stored.personal;
    const auto key = [](const JsonRef& record) {
        return std::make_pair(textMember(*record, "kind"), textMember(*record, "id"));
    };
    bool added = false;
    for (const auto& record : changed) {
        // A linear search per changed record: a replacement keeps the stored position, and a new
        // record is appended.
        const auto same = std::find_if(personal.begin(), personal.end(),
                                       [&](const JsonRef& old) { return key(old) == key(record); });
        if (same != personal.end()) {
            *same = record;
        } else {
            personal.push_back(record);
            added = true;
        }
    }
    // Only needed when something was appended; the stable sort on (kind, id) keeps the stored
    // order where keys tie.
    if (added)
        std::stable_sort(personal.begin(), personal.end(),
                         [&](const JsonRef& a, const JsonRef& b) { return key(a) < key(b); });
    return personal;
}

} // namespace

bool isChangesAnswer(const Json& answer)
{
    const auto found = answer.find("changes");
    return found != answer.end() && *found == true;
}

std::optional<AppliedChanges> applyChanges(const Snapshot& stored, Json answer)
{
    // The string views collected below in seen, whole, removed and changed point into this owner,
    // which the new snapshot's records keep alive.
    const auto owner = std::make_shared<const Json>(std::move(answer));
    const Json& changes = *owner;
    const auto lists = recordsOf(owner, "lists");
    const auto items = recordsOf(owner, "items");
    const auto personal = recordsOf(owner, "personal");
    const auto invitations = recordsOf(owner, "invitations");
    const auto listIds = changes.find("list_ids");
    if (!lists || !items || !personal || !invitations || listIds == changes.end() || !listIds->is_array())
        return std::nullopt;

    auto next = std::make_shared<Snapshot>();
    next->keyOrder = stored.keyOrder;
    // Keys the stored document lacked are appended so that text writes the new revision and
    // arrays; existing keys keep their places.
    for (const char* key : {"revision", "lists", "items", "personal", "invitations"}) {
        if (std::find(next->keyOrder.begin(), next->keyOrder.end(), key) == next->keyOrder.end())
            next->keyOrder.emplace_back(key);
    }
    next->other = stored.other;
    next->other["revision"] = changes.value("revision", Json());
    bool complete = true;
    next->lists = mergedLists(stored, *listIds, *lists, complete);
    if (!complete)
        return std::nullopt;
    next->personal = mergedPersonal(stored, *personal);
    next->invitations = *invitations;

    AppliedChanges applied;
    applied.personalChanged = !personal->empty();
    std::unordered_set<std::string_view> seen;
    for (const auto& id : *listIds) {
        if (id.is_string())
            seen.insert(id.get_ref<const std::string&>());
    }
    for (const auto& list : *lists)
        applied.touchedLists.emplace(textMember(*list, "id"));
    // A stored list whose id is missing from list_ids has gone and counts as touched.
    for (const auto& list : stored.lists) {
        if (!seen.contains(textMember(*list, "id")))
            applied.touchedLists.emplace(textMember(*list, "id"));
    }
    const auto whole = textsOf(changes, "full_lists");
    const auto removed = textsOf(changes, "removed");
    Records changed;
    for (const auto& item : *items) {
        // Every answer item must carry an integer seq, which later lets bySeq dereference seqOf
        // without a check.
        if (!seqOf(*item))
            return std::nullopt;
        changed[textMember(*item, "id")] = item;
    }

    // The stored items in their order, changed ones in their places, gone ones left out.
    std::vector<JsonRef> kept;
    kept.reserve(stored.items.size() + items->size());
    std::unordered_set<std::string_view> placed;
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (const auto& item : stored.items) {
        const auto seq = seqOf(*item);
        // Stored items must be in non-decreasing seq order, as in 3, 5, 5, 8; a drop such as 8
        // then 4 rejects the answer.
        if (!seq || *seq < last)
            return std::nullopt;
        last = *seq;
        const std::string_view id = textMember(*item, "id");
        const auto replaced = changed.find(id);
        if (replaced != changed.end()) {
            if (seqOf(*replaced->second) != seq)
                return std::nullopt;
            kept.push_back(replaced->second);
            placed.insert(id);
            applied.changedItems.emplace_back(std::string(id), replaced->second);
            continue;
        }
        const std::string_view list = textMember(*item, "list_id");
        // A stored item goes when its list is gone, when its list came whole (so any of its items
        // not sent no longer exists), or when its id is listed as removed.
        if (!seen.contains(list) || whole.contains(list) || removed.contains(id)) {
            applied.removedItems.emplace_back(id);
            applied.touchedLists.emplace(list);
            continue;
        }
        kept.push_back(item);
    }

    // New items go by their sequence; after all kept ones, as a rule.
    std::vector<JsonRef> added;
    for (const auto& item : *items) {
        const std::string_view id = textMember(*item, "id");
        if (placed.contains(id))
            continue;
        added.push_back(item);
        applied.changedItems.emplace_back(std::string(id), item);
    }
    for (const auto& [id, item] : applied.changedItems)
        applied.touchedLists.emplace(textMember(*item, "list_id"));
    const auto bySeq = [](const JsonRef& a, const JsonRef& b) { return *seqOf(*a) < *seqOf(*b); };
    std::stable_sort(added.begin(), added.end(), bySeq);
    // With kept seqs ending at 10, new items starting at 11 can be appended, while one at 7 must
    // be inserted.
    applied.appended = added.empty() || kept.empty() || *seqOf(*kept.back()) < *seqOf(*added.front());
    next->items.reserve(kept.size() + added.size());
    // std::merge prefers the first range on equal seq, so a kept item stays before a new one with
    // the same seq.
    std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(next->items), bySeq);
    // Kept items are the stored ones, under its bound already.
    next->noPurgeBefore = stored.noPurgeBefore;
    // Every list is rechecked because any may be new or changed; dropped items can only raise the
    // true earliest time, so the old bound still holds.
    for (const auto& list : next->lists)
        next->noPurgeBefore = std::min(next->noPurgeBefore, purgeTimeOf(*list));
    for (const auto& [id, item] : applied.changedItems)
        next->noPurgeBefore = std::min(next->noPurgeBefore, purgeTimeOf(*item));
    applied.snapshot = std::move(next);
    return applied;
}

} // namespace pw
