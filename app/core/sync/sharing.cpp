// Sharing a list: invitations after a safety-code check, accepting them, and giving a list a new key.
#include "core/account/account.h"
#include "core/backend/backend_client.h"
#include "core/common/errors.h"
#include "core/common/json_integer.h"
#include "core/common/uuid.h"
#include "core/security/vault_crypto.h"
#include "core/sync/known_people.h"
#include "core/sync/list_repository.h"
#include "core/sync/request_size.h"

namespace pw {

namespace {

// Returns a reference into object, valid only while it lives, and throws FormatError with the
// given code when the key is missing or not a string.
const std::string& text(const Json& object, const char* key, const char* error)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        throw FormatError(error, std::string("missing ") + key);
    return found->get_ref<const std::string&>();
}

} // namespace

// Throws StateError before sending anything when there is no client. Otherwise it calls the
// pw_access procedure with the device, action and data, limited by accessLimit.
QCoro::Task<Json> ListRepository::access(std::string action, Json data)
{
    BackendClient* client = account_.client();
    if (!client)
        throw StateError("backend_missing");
    Json parameters = Json::object();
    parameters["p_device"] = account_.device();
    parameters["p_action"] = std::move(action);
    parameters["p_data"] = std::move(data);
    co_return co_await client->rpc(QStringLiteral("pw_access"), std::move(parameters), accessLimit);
}

// Both sealed boxes are made before anything is sent, so if sealing throws, no trust record and no
// invitation result.
QCoro::Task<> ListRepository::verifyAndInvite(std::string listId, Json lookup, std::string role)
{
    const std::string target = text(lookup, "user_id", "Invalid lookup");
    const Json keys = lookup.value("public_keys", Json::object());
    const ListViewData& list = getList(listId);
    // The envelope is bound to the list's current key_version, and the same number goes into the
    // command.
    const std::int64_t keyVersion = list.row->at("key_version").get<std::int64_t>();
    const Json envelope = account_.crypto().share(_keyOf(listId).view(), account_.masterKey(), account_.userId(),
                                                  target, listId, role, keyVersion, keys);
    const Json nameBox = account_.crypto().shareName(list.list->value("name", std::string()), account_.masterKey(),
                                                     account_.userId(), target, listId, keys);
    co_await personal("trust", target, keys);
    Json data = Json::object();
    data["list_id"] = listId;
    data["target"] = target;
    data["role"] = role;
    data["key_version"] = keyVersion;
    data["public_keys"] = keys;
    data["envelope"] = envelope;
    data["name_box"] = nameBox;
    co_await command("invite", std::move(data));
}

std::optional<std::string> ListRepository::invitationName(const Json& invitation) const
{
    // Without a box, or when no master key is loaded, no name can be shown.
    const auto box = invitation.find("name_box");
    if (box == invitation.end() || !box->is_object() || !account_.hasMasterKey())
        return std::nullopt;
    try {
        return account_.crypto().openShareName(*box, account_.masterKey(), text(invitation, "owner_id", "Invitation"),
                                               account_.userId(), text(invitation, "list_id", "Invitation"),
                                               invitation.value("owner_keys", Json::object()));
    } catch (const std::exception&) {
        return std::nullopt; // a name that does not open is shown like none
    }
}

QCoro::Task<> ListRepository::withdrawInvitation(std::string invitationId)
{
    Json data = Json::object();
    data["id"] = std::move(invitationId);
    const std::string action = "withdraw";
    co_await access(action, std::move(data));
}

// Fetches the server's copy of the invitation by id and requires it to match the one the user saw.
// Any mismatch throws before trust is recorded or anything is accepted.
QCoro::Task<> ListRepository::accept(Json invitation)
{
    Json request = Json::object();
    request["id"] = invitation.value("id", Json());
    const Json full = co_await access("invitation", std::move(request));
    if (!full.is_object())
        throw FormatError("Invitation identity");
    // Compared as JSON values, so the string "2" and the number 2 differ.
    for (const char* key : {"owner_id", "list_id", "role", "key_version"}) {
        if (full.value(key, Json()) != invitation.value(key, Json()))
            throw FormatError("Invitation identity");
    }
    const Json ownerKeys = full.value("owner_keys", Json::object());
    if (!sameKeys(ownerKeys, invitation.value("owner_keys", Json::object())))
        throw FormatError("Invitation identity");
    const std::string ownerId = text(full, "owner_id", "Invitation identity");
    // A key_version that integerIn does not yield for the range 1 to INT64_MAX is refused as a
    // changed identity.
    const std::optional<std::int64_t> keyVersion = integerIn(full.value("key_version", Json()), 1, INT64_MAX);
    if (!keyVersion)
        throw FormatError("Invitation identity");
    // Proves the owner's signature over exactly this offer; the key itself is opened later from the list.
    account_.crypto().openShare(full.value("envelope", Json()), account_.masterKey(), ownerId, account_.userId(),
                                text(full, "list_id", "Invitation identity"), text(full, "role", "Invitation identity"),
                                *keyVersion, ownerKeys);
    // The owner's keys are trusted only after the envelope opened under them.
    co_await personal("trust", ownerId, ownerKeys);
    Json data = Json::object();
    data["id"] = full.value("id", Json());
    data["owner_keys"] = ownerKeys;
    co_await command("accept", std::move(data));
}

QCoro::Task<> ListRepository::rotate(std::string listId, std::optional<std::string> memberId,
                                     std::optional<std::string> remove, std::optional<std::string> role)
{
    // The arguments are captured by value, and the serial queue starts _rotate only after every
    // earlier queued task has completed.
    auto work = [this, listId = std::move(listId), memberId = std::move(memberId), remove = std::move(remove),
                 role = std::move(role)] { return _rotate(listId, memberId, remove, role); };
    return serial_.run(std::move(work));
}

QCoro::Task<> ListRepository::_rotate(std::string listId, std::optional<std::string> memberId,
                                      std::optional<std::string> remove, std::optional<std::string> role)
{
    // Syncs first so changes_ is current. Unrejected pending changes for this list, or being
    // offline, stop the rotation, while rejected changes do not.
    co_await _sync();
    const bool waiting = std::any_of(changes_.begin(), changes_.end(), [&](const PendingChange& change) {
        const Json data = change.body.value("data", Json::object());
        return !change.rejection && data.value("list_id", Json()) == listId;
    });
    if (!online_ || waiting)
        throw StateError("sync_pending");

    Json request = Json::object();
    request["list_id"] = listId;
    const Json members = co_await access("members", std::move(request));
    const ListViewData& list = getList(listId);
    const VaultCrypto& crypto = account_.crypto();
    const ByteView master = account_.masterKey();
    const SecretBytes newKey = crypto.randomKey();
    // The current version plus one, so version 3 becomes 4, and every envelope below is bound to
    // 4.
    const std::int64_t newVersion = list.row->at("key_version").get<std::int64_t>() + 1;

    Json sharedWith = Json::array();
    for (const auto& member : jsonRows(members)) {
        const std::string userId = text(member, "user_id", "Member identity");
        // The removed member gets no envelope for the new key.
        if (remove && userId == *remove)
            continue;
        // The new role applies only to memberId and only when a role is given. Every other member
        // keeps the server's role.
        const std::string memberRole = memberId && userId == *memberId && role ? *role : text(member, "role", "Member identity");
        const Json keys = member.value("public_keys", Json::object());
        const auto trust = trusted_.find(userId);
        // Any remaining member whose keys differ from the trusted ones aborts the whole rotation
        // before anything is sent.
        if (trust == trusted_.end() || !sameKeys(trust->second, keys))
            throw FormatError("Member identity");
        Json record = member;
        record["role"] = memberRole;
        record["envelope"] =
            crypto.share(newKey.view(), master, account_.userId(), userId, listId, memberRole, newVersion, keys);
        sharedWith.push_back(std::move(record));
    }
    Json items = Json::array();
    // Every item is re-encrypted under the new key, with its current version sent alongside.
    for (const auto& item : list.items) {
        Json element = Json::object();
        element["id"] = item.id();
        element["version"] = item.row->at("version");
        element["envelope"] = encryptContent(crypto, *item.entry, newKey.view(), "item", item.id(), listId, newVersion);
        items.push_back(std::move(element));
    }
    Json data = Json::object();
    data["list_id"] = listId;
    data["base"] = list.version();
    data["key_version"] = newVersion;
    data["target"] = remove ? Json(*remove) : Json();
    // The owner's copy of the new key is sealed with the master key and bound to this user, list
    // and version.
    data["owner_key"] = crypto.seal(newKey.view(), master, "owner-key", {account_.userId(), listId, newVersion});
    data["envelope"] = encryptContent(crypto, *list.list, newKey.view(), "list", listId, listId, newVersion);
    data["items"] = std::move(items);
    data["members"] = std::move(sharedWith);

    if (!fitsOneRequest(data)) {
        // Too large for one request: the items go ahead in parts, and the rotation names them by id.
        for (Json& part : inParts(data["items"])) {
            Json staged = Json::object();
            staged["list_id"] = listId;
            staged["key_version"] = newVersion;
            staged["items"] = std::move(part);
            PendingChange stage{newUuid(), Json::object(), std::nullopt};
            stage.body["action"] = "rotate_part";
            stage.body["data"] = std::move(staged);
            co_await engine_.send(stage);
        }
        // Only the id and version of each item remain, since the parts already carried the
        // envelopes.
        for (Json& item : data["items"])
            item.erase("envelope");
    }
    PendingChange change{newUuid(), Json::object(), std::nullopt};
    change.body["action"] = "rotate";
    change.body["data"] = std::move(data);
    co_await engine_.send(change);
    // Syncs again so the list reflects the new key version.
    co_await _sync();
}

} // namespace pw
