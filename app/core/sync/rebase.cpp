// A change the server refused because its record moved on, made again on top of the server's version when the
// fields it touched were left alone there (a three-way compare with the content it was made from).
#include "core/account/account.h"
#include "core/common/clock.h"
#include "core/model/models.h"
#include "core/model/snapshot.h"
#include "core/security/vault_crypto.h"
#include "core/sync/change_draft.h"
#include "core/sync/content_merge.h"
#include "core/sync/overlay.h"
#include "core/sync/sync_engine.h"

#include <algorithm>

namespace pw {

QCoro::Task<std::optional<PendingChange>> SyncEngine::_rebase(PendingChange change)
{
    const std::string action = change.body.value("action", "");
    if (action != "item_update" && action != "list_update")
        co_return std::nullopt;
    std::optional<Json> draft;
    try {
        draft = openDraft(account_, change);
    } catch (const std::exception&) {
        co_return std::nullopt; // a draft that does not open is the user's to review
    }
    if (!draft || !draft->contains("base"))
        co_return std::nullopt; // made before changes kept their base
    const Json fullRead;
    const Json answer = co_await _readServer(fullRead);
    const SnapshotRef server = Snapshot::fromJson(answer);
    try {
        co_return _rebased(change, *draft, *server);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

std::optional<PendingChange> SyncEngine::_rebased(const PendingChange& change, const Json& draft,
                                                  const Snapshot& server) const
{
    const bool listChange = change.body.at("action") == "list_update";
    const Json& data = change.body.at("data");
    const std::string listId(textMember(data, "list_id"));
    const std::string recordId = listChange ? listId : std::string(textMember(data, "id"));
    const auto live = [this](const Json& record) {
        return record.value("deleted_at", Json()).is_null() && !isExpired(record, clock_.now());
    };
    const auto listRecord = std::find_if(server.lists.begin(), server.lists.end(), [&](const JsonRef& record) {
        return textMember(*record, "id") == listId;
    });
    if (listRecord == server.lists.end() || !live(**listRecord) || (*listRecord)->value("role", "owner") == "viewer"
        || (*listRecord)->value("rotate_required", false))
        return std::nullopt;
    const Json* record = listRecord->get();
    if (!listChange) {
        const auto item = std::find_if(server.items.begin(), server.items.end(), [&](const JsonRef& r) {
            return textMember(*r, "id") == recordId && textMember(*r, "list_id") == listId;
        });
        // An item moved to the trash meanwhile is the user's to decide about.
        if (item == server.items.end() || !live(**item))
            return std::nullopt;
        record = item->get();
    }

    const char* kind = listChange ? "list" : "item";
    const char* field = listChange ? "list" : "entry";
    const VaultCrypto& crypto = account_.crypto();
    const SecretBytes key = openListKey(account_, **listRecord, trusted_);
    const std::int64_t keyVersion = (*listRecord)->at("key_version").get<std::int64_t>();
    const Json theirs = decryptContent(crypto, *record, key.view(), kind, recordId, listId, keyVersion);
    ContentMerge merge = mergeContent(kind, draft.at("base"), draft.at(field), theirs);
    if (!merge.clashes.empty())
        return std::nullopt;

    // The same operation id: the server forgot the refused delivery, and should the answer to this one be lost, the
    // queued change sent again next time is taken as done.
    PendingChange rebased{change.id, change.body, std::nullopt};
    Json& rebasedData = rebased.body["data"];
    rebasedData["base"] = record->at("version");
    rebasedData["key_version"] = keyVersion;
    rebasedData["envelope"] = encryptContent(crypto, merge.content, key.view(), kind, recordId, listId, keyVersion);
    return rebased;
}

} // namespace pw
