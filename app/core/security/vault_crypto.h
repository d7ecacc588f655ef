#pragma once

#include "core/common/json.h"
#include "core/security/context_values.h"
#include "core/security/secret_bytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pw {

// Every encryption, derivation and signature of the app, with the exact bytes other installations expect.
// Stateless apart from the fetched algorithms; callers own and wipe all key bytes. Safe to use from any thread.
class VaultCrypto {
public:
    VaultCrypto();
    ~VaultCrypto();
    VaultCrypto(const VaultCrypto&) = delete;
    VaultCrypto& operator=(const VaultCrypto&) = delete;

    SecretBytes randomKey() const;
    static std::string context(std::string_view label, const ContextValues& values)
    {
        return contextBytes(label, values);
    }

    // HKDF-SHA-256 with info = context(label, values), 32 bytes out.
    SecretBytes derive(ByteView key, std::string_view label, const ContextValues& values, ByteView salt = {}) const;

    // AES-256-GCM envelope {"v": 1, "n", "c", "t"} with the context bytes as additional data.
    Json seal(ByteView plaintext, ByteView key, std::string_view label, const ContextValues& values) const;
    Json sealJson(const Json& object, ByteView key, std::string_view label, const ContextValues& values) const;
    SecretBytes open(const Json& envelope, ByteView key, std::string_view label, const ContextValues& values) const;
    Json openJson(const Json& envelope, ByteView key, std::string_view label, const ContextValues& values) const;

    // {"exchange": X25519 public key, "signing": Ed25519 public key}, standard Base64.
    Json publicKeys(ByteView masterKey, std::string_view userId) const;
    // The safety code: 16 groups of 4 lower-case hex digits.
    std::string fingerprint(std::string_view userId, const Json& keys) const;

    Json share(ByteView listKey, ByteView masterKey, std::string_view senderId, std::string_view recipientId,
               std::string_view listId, std::string_view role, std::int64_t keyVersion,
               const Json& recipientKeys) const;
    SecretBytes openShare(const Json& share, ByteView masterKey, std::string_view senderId,
                          std::string_view recipientId, std::string_view listId, std::string_view role,
                          std::int64_t keyVersion, const Json& senderKeys) const;

    // A list's name for the recipient of an invitation: sealed to the recipient and signed by the sender like a
    // share, so it opens only for exactly this list, sender and recipient.
    Json shareName(std::string_view name, ByteView masterKey, std::string_view senderId,
                   std::string_view recipientId, std::string_view listId, const Json& recipientKeys) const;
    std::string openShareName(const Json& box, ByteView masterKey, std::string_view senderId,
                              std::string_view recipientId, std::string_view listId, const Json& senderKeys) const;

    // Proof for the server that this device holds the master key: the account's signature over the caller, the
    // device and the server's nonce (standard Base64).
    std::string recoveryProof(ByteView masterKey, std::string_view userId, std::string_view deviceId,
                              std::string_view nonce) const;

    // 24 new recovery words, separated by single blanks.
    SecretBytes recoveryWords() const;
    Json recoveryEnvelope(std::string_view words, ByteView masterKey, std::string_view userId) const;
    SecretBytes recover(std::string_view words, const Json& envelope, std::string_view userId) const;

private:
    struct KeyPair;
    SecretBytes _exchange(ByteView masterKey, std::string_view userId) const;
    KeyPair _signing(ByteView masterKey, std::string_view userId) const;
    // Seals `content` (wiped afterwards) to the recipient and signs the sealed text after `signedValues`.
    Json _sealSigned(std::string& content, ByteView masterKey, std::string_view senderId, const Json& recipientKeys,
                     std::string_view signatureLabel, ContextValues signedValues) const;
    // Checks the signature before anything is opened; the opened content.
    SecretBytes _openSigned(const Json& box, ByteView masterKey, std::string_view recipientId,
                            const Json& senderKeys, std::string_view signatureLabel, ContextValues signedValues,
                            const char* versionError, const char* signatureError) const;
    SecretBytes _recoveryKey(std::string_view words, ByteView salt, std::string_view userId) const;

    struct Algorithms;
    std::unique_ptr<Algorithms> algorithms_;
};

} // namespace pw
