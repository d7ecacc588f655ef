/*
 * Opens a list record's key and seals or opens the content of lists and items under it. Each
 * record's content key is derived from the list key together with the kind, the record id and the
 * key version. openListKey takes the owner path (master key) or the member path (the owner's
 * share, only after checking trust). The key it returns feeds encryptContent and decryptContent.
 */
#include "core/sync/list_keys.h"

#include "core/account/account.h"
#include "core/common/errors.h"
#include "core/security/vault_crypto.h"

#include <nlohmann/json.hpp>

namespace pw {

namespace {

SecretBytes recordKey(const VaultCrypto& crypto, ByteView listKey, const char* kind, const std::string& recordId,
                      std::int64_t keyVersion)
{
    return crypto.derive(listKey, "record-key", {kind, recordId, keyVersion});
}

// Throws FormatError when the field is missing or not a string. The returned reference points into
// `record` and lives only as long as it does.
const std::string& textOf(const Json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        throw FormatError("Invalid record", std::string("missing ") + key);
    return found->get_ref<const std::string&>();
}

// Only a JSON integer passes; a float such as 2.0 throws.
std::int64_t integerOf(const Json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number_integer())
        throw FormatError("Invalid record", std::string("missing ") + key);
    return found->get<std::int64_t>();
}

bool sameKey(const Json& a, const Json& b, const char* name)
{
    const auto x = a.find(name);
    const auto y = b.find(name);
    // Equal only when the field is present on both sides and is a string on the trusted side.
    return x != a.end() && y != b.end() && x->is_string() && *x == *y;
}

} // namespace

SecretBytes openListKey(const Account& account, const Json& record, const TrustedKeys& trusted)
{
    const ByteView master = account.masterKey();
    const VaultCrypto& crypto = account.crypto();
    const std::string& listId = textOf(record, "id");
    const std::int64_t keyVersion = integerOf(record, "key_version");
    const auto keyBox = record.find("key_box");
    if (keyBox == record.end())
        throw FormatError("Invalid record", "missing key_box");
    const auto role = record.find("role");
    // For an owner, the box opens under the master key with this user's id, the list id and the
    // key version as context. Any other role, or none, takes the share path.
    if (role != record.end() && *role == "owner")
        return crypto.open(*keyBox, master, "owner-key", {account.userId(), listId, keyVersion});

    const std::string& ownerId = textOf(record, "owner_id");
    const auto trust = trusted.find(ownerId);
    const auto ownerKeys = record.find("owner_keys");
    // Before anything is decrypted, a member needs a trust record for the owner, plus "owner_keys"
    // matching it in both "exchange" and "signing".
    if (trust == trusted.end() || ownerKeys == record.end() || !ownerKeys->is_object()
        || !sameKey(trust->second, *ownerKeys, "exchange") || !sameKey(trust->second, *ownerKeys, "signing"))
        throw FormatError("Unverified list owner");
    // A missing or non-string role reaches openShare as an empty string.
    const std::string roleText = role != record.end() && role->is_string() ? role->get<std::string>() : std::string();
    return crypto.openShare(*keyBox, master, ownerId, account.userId(), listId, roleText, keyVersion, trust->second);
}

Json encryptContent(const VaultCrypto& crypto, const Json& content, ByteView listKey, const char* kind,
                    const std::string& recordId, const std::string& listId, std::int64_t keyVersion)
{
    const SecretBytes key = recordKey(crypto, listKey, kind, recordId, keyVersion);
    // The seal context repeats the record id, list id and key version. decryptContent must be
    // given the same values, and the same kind, to open it.
    return crypto.sealJson(content, key.view(), kind, {recordId, listId, keyVersion});
}

Json decryptContent(const VaultCrypto& crypto, const Json& record, ByteView listKey, const char* kind,
                    const std::string& recordId, const std::string& listId, std::int64_t keyVersion)
{
    const auto envelope = record.find("envelope");
    if (envelope == record.end())
        throw FormatError("Invalid record", "missing envelope");
    const SecretBytes key = recordKey(crypto, listKey, kind, recordId, keyVersion);
    return crypto.openJson(*envelope, key.view(), kind, {recordId, listId, keyVersion});
}

} // namespace pw
