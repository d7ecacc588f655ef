#pragma once

#include "core/common/json.h"
#include "core/security/secret_bytes.h"

#include <map>
#include <string>

namespace pw {

class Account;
class VaultCrypto;

using TrustedKeys = std::map<std::string, Json>;

// The key of a list record: the owner opens its "key_box" with the master key; a member opens the owner's share,
// but only when the owner's keys are trusted and equal what the backend reports ("Unverified list owner").
SecretBytes openListKey(const Account& account, const Json& record, const TrustedKeys& trusted);

// The content of a list or item, sealed under its own key derived from the list key.
Json encryptContent(const VaultCrypto& crypto, const Json& content, ByteView listKey, const char* kind,
                    const std::string& recordId, const std::string& listId, std::int64_t keyVersion);
Json decryptContent(const VaultCrypto& crypto, const Json& record, ByteView listKey, const char* kind,
                    const std::string& recordId, const std::string& listId, std::int64_t keyVersion);

} // namespace pw
