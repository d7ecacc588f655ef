#include "core/sync/change_draft.h"

#include "core/account/account.h"
#include "core/model/models.h"
#include "core/security/vault_crypto.h"

namespace pw {

// Seals and opens a change's draft under the master key, bound to the label "draft", the user id
// and the change id, so a draft opens only for its own change.
Json sealDraft(const Account& account, const Json& draft, const std::string& changeId)
{
    return account.crypto().sealJson(draft, account.masterKey(), "draft", {account.userId(), changeId});
}

std::optional<Json> openDraft(const Account& account, const PendingChange& change)
{
    const auto box = change.body.find("draft_box");
    // A missing or null draft_box means no draft.
    if (box == change.body.end() || box->is_null())
        return std::nullopt;
    return account.crypto().openJson(*box, account.masterKey(), "draft", {account.userId(), change.id});
}

} // namespace pw
