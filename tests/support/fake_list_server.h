/*
 * Keeps one account's lists, items and personal records as JSON arrays in memory, and answers the
 * list procedures a FakeBackendClient forwards once connect has made answer the client's callback.
 * pw_snapshot hands back the whole state with the current revision, or only an unchanged marker
 * when the caller already holds that revision. pw_mutate passes each new operation id to apply.
 * apply checks that the record exists, the list's trash state, the base version and the key
 * version, then creates, changes or purges a record. Every call that apply does not refuse raises
 * the revision. Timestamps come from the injected clock, so a test that moves its clock decides
 * updated_at and purge_at.
 */
#pragma once

#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/common/utc_time.h"
#include "support/fake_backend_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace pw::test {

// The lists procedures of one account's server, in memory, answering as the real one does: pw_snapshot with its
// revision, and pw_mutate applying a change once per operation id or refusing it ("gone", "permission_changed",
// "version_conflict", "keys_changed") without remembering the operation. Devices answer through `connect`.
class FakeListServer {
public:
    // The clock is held by reference and must outlive the server; it is read for every record
    // created or changed.
    explicit FakeListServer(const Clock& clock) : clock_(clock) {}

    // Replaces whatever answer the client had; the lambda captures this, so the server must
    // outlive the client's calls.
    void connect(FakeBackendClient& client)
    {
        client.answer = [this](const FakeBackendClient::Call& call) { return answer(call); };
    }

    // Every call fails like a network without connection: changes stay queued.
    bool offline = false;

    Json answer(const FakeBackendClient::Call& call)
    {
        // Thrown before anything is read or changed, so an offline call leaves the revision and
        // the known operations as they were.
        if (offline)
            throw NetworkError("offline");
        const std::string name = call.name.toStdString();
        if (name == "pw_snapshot") {
            // A missing p_revision reads as null, which never equals the integer revision, so the
            // first snapshot is always full; a client sending 3 while revision_ is 3 gets only
            // unchanged with revision 3.
            if (call.parameters.value("p_revision", Json()) == revision_)
                return {{"unchanged", true}, {"revision", revision_}};
            return {{"revision", revision_}, {"lists", lists_}, {"items", items_}, {"personal", personal_},
                    {"invitations", Json::array()}};
        }
        if (name == "pw_mutate") {
            const std::string operation = call.parameters.at("p_operation");
            // A replayed operation id skips apply but still answers ok, so a client that retries
            // after losing the answer does not apply its change twice.
            if (!operations_.contains(operation))
                apply(call.parameters.at("p_action"), call.parameters.at("p_data"));
            // Reached only when apply did not throw, so a refused operation is not remembered and
            // the same id can be sent again later and succeed.
            operations_.insert(operation);
            // The revision moves on every accepted call, replays included: a server at revision 1
            // that answers two mutations stands at 3.
            ++revision_;
            return {{"ok", true}};
        }
        // Any other procedure, or any other vault action, answers null JSON.
        if (name == "pw_vault" && call.parameters.value("p_action", "") == "recover_challenge")
            return {{"nonce", "n"}};
        return Json();
    }

    // The server's record of a list or an item.
    Json* find(const std::string& id)
    {
        // Lists are searched before items. The pointer goes into whichever array holds the id, and
        // it only stays good until that array next grows or shrinks.
        for (auto* records : {&lists_, &items_}) {
            const auto found = std::find_if(records->begin(), records->end(), [&](const Json& r) { return r["id"] == id; });
            if (found != records->end())
                return &*found;
        }
        return nullptr;
    }

private:
    // Every refusal is a BackendError with P0001 and status 400; only the word passed in differs.
    [[noreturn]] static void refuse(const char* code) { throw BackendError("P0001", code, "", "", 400); }

    // Builds a fresh record. Its id is taken from data[idKey] (list_id for lists, id for items),
    // version and key_version are 1, both timestamps are now, and it is neither trashed nor due
    // for purge.
    Json record(const Json& data, const char* idKey) const
    {
        const std::string now = utcText(clock_.now());
        return {{"id", data.at(idKey)}, {"version", 1}, {"key_version", 1}, {"created_at", now}, {"updated_at", now},
                {"deleted_at", nullptr}, {"purge_at", nullptr}};
    }

    void change(Json& target, const std::string& action, const Json& data)
    {
        const std::string now = utcText(clock_.now());
        // The version rises by one on each change, and the next base must match it: a record at
        // version 2 takes base 2 and becomes 3.
        target["version"] = target["version"].get<std::int64_t>() + 1;
        target["updated_at"] = now;
        // Only fields present in data are overwritten; an absent envelope or archived keeps the
        // stored value.
        if (data.contains("envelope"))
            target["envelope"] = data["envelope"];
        if (data.contains("archived"))
            target["archived"] = data["archived"];
        // Trashing stamps purge_at 30 days after the clock's time, and restoring clears both
        // fields. Any other action leaves them as they were.
        if (action.ends_with("_delete")) {
            target["deleted_at"] = now;
            target["purge_at"] = utcText(clock_.now().addDays(30));
        } else if (action.ends_with("_restore")) {
            target["deleted_at"] = nullptr;
            target["purge_at"] = nullptr;
        }
    }

    void apply(const std::string& action, const Json& data)
    {
        // A create for an id that is already known, as a list or as an item, is refused rather
        // than merged.
        if (action == "create") {
            if (find(data.at("list_id")))
                refuse("version_conflict");
            Json list = record(data, "list_id");
            list["role"] = "owner";
            list["key_box"] = data.at("owner_key");
            list["envelope"] = data.at("envelope");
            list["archived"] = false;
            list["rotate_required"] = false;
            lists_.push_back(list);
            // items is optional; each one becomes a record of its own under the new list, at
            // version 1.
            for (const auto& element : data.value("items", Json::array())) {
                Json item = record(element, "id");
                item["list_id"] = data.at("list_id");
                item["envelope"] = element.at("envelope");
                items_.push_back(item);
            }
            return;
        }
        // Personal records are keyed by kind and id and follow the same base rule. With none
        // stored the version counts as 0, so the first write needs base 0 and stores version 1,
        // and the next one needs base 1.
        if (action == "personal") {
            const auto found = std::find_if(personal_.begin(), personal_.end(), [&](const Json& r) {
                return r["kind"] == data.at("kind") && r["id"] == data.at("id");
            });
            const std::int64_t have = found == personal_.end() ? 0 : found->at("version").get<std::int64_t>();
            if (data.at("base") != have)
                refuse("version_conflict");
            Json stored = {{"kind", data.at("kind")}, {"id", data.at("id")}, {"version", have + 1},
                           {"envelope", data.at("envelope")}};
            if (found == personal_.end())
                personal_.push_back(stored);
            else
                *found = stored;
            return;
        }
        // Every other action names a list that must exist.
        Json* list = find(data.at("list_id"));
        if (!list)
            refuse("gone");
        const bool listAction = action.starts_with("list_");
        // List actions act on the list itself, item_create has no record yet, and every other item
        // action needs its item to exist.
        Json* target = listAction ? list : action == "item_create" ? nullptr : find(data.at("id"));
        if (!listAction && action != "item_create" && !target)
            refuse("gone");
        const bool listTrashed = !(*list)["deleted_at"].is_null();
        // A trashed list accepts only being restored or purged; any edit to it or its items is
        // refused as permission_changed.
        if (listTrashed && action != "list_restore" && action != "list_purge")
            refuse("permission_changed");
        // The base must equal the target's current version, or 0 for item_create, so a change made
        // against an outdated copy is refused.
        if (data.at("base") != (target ? (*target)["version"] : Json(0)))
            refuse("version_conflict");
        // key_version is compared only when the caller sends it.
        if (data.contains("key_version") && data["key_version"] != (*list)["key_version"])
            refuse("keys_changed");
        if (action == "item_create") {
            Json item = record(data, "id");
            item["list_id"] = data.at("list_id");
            item["envelope"] = data.at("envelope");
            items_.push_back(item);
        } else if (action.ends_with("_purge")) {
            // The id is copied first because erase_if moves the array's elements, which would
            // change what target points at.
            const Json id = (*target)["id"];
            // Purging a list also drops its items; purging an item drops only that item.
            std::erase_if(items_.get_ref<Json::array_t&>(),
                          [&](const Json& r) { return r["id"] == id || (listAction && r["list_id"] == id); });
            std::erase_if(lists_.get_ref<Json::array_t&>(), [&](const Json& r) { return r["id"] == id; });
        } else {
            change(*target, action, data);
        }
    }

    const Clock& clock_;
    std::int64_t revision_ = 1;
    Json lists_ = Json::array();
    Json items_ = Json::array();
    Json personal_ = Json::array();
    std::set<std::string> operations_;
};

} // namespace pw::test
