/*
 * Implements the vault's cryptography on OpenSSL and libsodium. AES-256-GCM envelopes use the
 * context array of a label and values as additional data, and HKDF-SHA-256 derivations use it as
 * info, so each ciphertext or key is bound to its place. Per-user X25519 and Ed25519 keys are
 * derived from the master key and the user id. Shares and shared names are sealed to the
 * recipient's X25519 key and signed with the sender's Ed25519 key over the sealed text. Recovery
 * derives a key from normalized BIP-39 words, a random salt and the user id, and seals the master
 * key under it.
 */
#include "core/security/vault_crypto.h"

#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/security/bip39.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <array>
#include <stdexcept>

namespace pw {

namespace {

// AES-256 key, GCM nonce and GCM tag sizes in bytes. keySize also sets every HKDF output, the
// recovery salt and the recovery entropy.
constexpr std::size_t keySize = 32;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;

// The opened context of a share or a shared name: an array that ends in the shared text.
Json sharedContext(const SecretBytes& content)
{
    Json array;
    try {
        // Any parse failure is reported under the same code as a wrong shape, so callers see one
        // error for an unusable opened body.
        array = parseJson(content.text());
    } catch (const FormatError&) {
        throw FormatError("Share context");
    }
    // The last element must be text: the Base64 list key or the list name that openShare and
    // openShareName read back.
    if (!array.is_array() || array.empty() || !array.back().is_string())
        throw FormatError("Share context");
    return array;
}

void requireKey(ByteView key)
{
    if (key.size() != keySize)
        throw FormatError("Key size");
}

int intSize(std::size_t size)
{
    // OpenSSL's update calls take int lengths, and 0x7fffffff is the largest int, so larger inputs
    // are refused before the cast.
    if (size > 0x7fffffff)
        throw FormatError("Input too large");
    return static_cast<int>(size);
}

// Frees the cipher context on every exit, including the throw from cipherFailure.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    CipherContext()
    {
        if (!ctx)
            throw std::bad_alloc();
    }
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
};

[[noreturn]] void cipherFailure() { throw std::runtime_error("AES-GCM failed"); }

// Returns a reference into object, so the result is valid only while object lives. A missing or
// non-text member throws with errorCode.
const std::string& textMember(const Json& object, const char* name, const char* errorCode)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        throw FormatError(errorCode);
    return found->get_ref<const std::string&>();
}

bool isVersionOne(const Json& object)
{
    if (!object.is_object())
        return false;
    const auto v = object.find("v");
    // Only an integer 1 passes: 1.0 or "1" is refused.
    return v != object.end() && v->is_number_integer() && *v == 1;
}

// Trim, lower-case, and join the runs between white space (any Unicode white space) with single blanks.
SecretBytes normalizeWords(std::string_view words)
{
    // Example: "  Abandon\tABOUT " becomes "abandon about". out is sized by the UTF-8 byte count,
    // which is never below the number of UTF-16 units written.
    QString text = QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
    SecretBytes out(words.size());
    std::size_t length = 0;
    bool gap = false;
    for (const QChar c : std::as_const(text)) {
        if (c.isSpace()) {
            // Leading white space sets no gap, and a trailing gap is never written, so the result
            // has no outer blanks.
            gap = length > 0;
            continue;
        }
        if (gap)
            out.data()[length++] = ' ';
        gap = false;
        // Only ASCII letters can be part of a word of the list; anything else makes the word unknown.
        const char16_t u = c.toLower().unicode();
        out.data()[length++] = u < 0x80 ? static_cast<std::uint8_t>(u) : '?';
    }
    // The QString also held the words, so it is zeroed before it is released. shrink then cuts out
    // to the written length.
    sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    out.shrink(length);
    return out;
}

} // namespace

struct VaultCrypto::Algorithms {
    EVP_CIPHER* aesGcm = nullptr;
    EVP_KDF* hkdf = nullptr;

    // release runs before the throw because the destructor does not run when a constructor throws.
    Algorithms()
    {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium could not start");
        aesGcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
        hkdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
        if (!aesGcm || !hkdf) {
            release();
            throw std::runtime_error("OpenSSL lacks AES-256-GCM or HKDF");
        }
    }
    ~Algorithms() { release(); }
    Algorithms(const Algorithms&) = delete;
    Algorithms& operator=(const Algorithms&) = delete;

    void release()
    {
        EVP_CIPHER_free(aesGcm);
        EVP_KDF_free(hkdf);
    }
};

struct VaultCrypto::KeyPair {
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    // Held in SecretBytes so the Ed25519 secret key is zeroed when the pair is destroyed.
    SecretBytes secretKey{crypto_sign_SECRETKEYBYTES};
};

VaultCrypto::VaultCrypto() : algorithms_(std::make_unique<Algorithms>()) {}

VaultCrypto::~VaultCrypto() = default;

SecretBytes VaultCrypto::randomKey() const { return SecretBytes::random(keySize); }

SecretBytes VaultCrypto::derive(ByteView key, std::string_view label, const ContextValues& values, ByteView salt) const
{
    const std::string info = context(label, values);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(algorithms_->hkdf);
    if (!ctx)
        throw std::bad_alloc();
    // OSSL_PARAM_construct_utf8_string takes a non-const char*, hence the local array.
    char digest[] = "SHA256";
    // Room for the digest, key, info, optional salt and end marker.
    std::array<OSSL_PARAM, 5> params{};
    std::size_t n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(key.data()),
                                                    key.size());
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()),
                                                    info.size());
    // With no salt the parameter is left out, and HKDF then uses its standard salt of zeros.
    if (!salt.empty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                                        const_cast<std::uint8_t*>(salt.data()), salt.size());
    params[n] = OSSL_PARAM_construct_end();
    SecretBytes out(keySize);
    // out.size() of 32 sets how many bytes HKDF expands. The context is freed before the result is
    // checked, so a failure does not leak it.
    const int ok = EVP_KDF_derive(ctx, out.data(), out.size(), params.data());
    EVP_KDF_CTX_free(ctx);
    if (ok != 1)
        throw std::runtime_error("HKDF failed");
    return out;
}

Json VaultCrypto::seal(ByteView plaintext, ByteView key, std::string_view label, const ContextValues& values) const
{
    requireKey(key);
    const std::string aad = context(label, values);
    std::array<std::uint8_t, nonceSize> nonce{};
    // A fresh random nonce on each call lets one key seal many envelopes. The nonce travels in the
    // envelope as "n", and 12 bytes always encode to 16 Base64 characters.
    randombytes_buf(nonce.data(), nonce.size());
    Bytes ciphertext(plaintext.size());
    std::array<std::uint8_t, tagSize> tag{};

    CipherContext c;
    int length = 0;
    // The context goes in as additional data through an update with a null output buffer: it is
    // authenticated but not encrypted, so open must be given the same label and values. GCM writes
    // no bytes at Final, so the ciphertext keeps the plaintext's size.
    if (EVP_EncryptInit_ex2(c.ctx, algorithms_->aesGcm, key.data(), nonce.data(), nullptr) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                             intSize(aad.size())) != 1
        || EVP_EncryptUpdate(c.ctx, ciphertext.data(), &length, plaintext.data(), intSize(plaintext.size())) != 1
        || EVP_EncryptFinal_ex(c.ctx, ciphertext.data() + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) != 1)
        cipherFailure();

    Json envelope = Json::object();
    envelope["v"] = 1;
    envelope["n"] = base64Encode(nonce);
    envelope["c"] = base64Encode(ciphertext);
    envelope["t"] = base64Encode(tag);
    return envelope;
}

Json VaultCrypto::sealJson(const Json& object, ByteView key, std::string_view label,
                           const ContextValues& values) const
{
    const std::string text = compactJson(jsonObject(object));
    return seal(asBytes(text), key, label, values);
}

SecretBytes VaultCrypto::open(const Json& envelope, ByteView key, std::string_view label,
                              const ContextValues& values) const
{
    if (!isVersionOne(envelope))
        throw FormatError("Envelope version");
    const Bytes nonce = base64Decode(textMember(envelope, "n", "Envelope size"));
    const Bytes tag = base64Decode(textMember(envelope, "t", "Envelope size"));
    // Nonce and tag lengths are checked before any cipher call, because the cipher reads a 12-byte
    // nonce and the tag is set with a fixed 16 bytes.
    if (nonce.size() != nonceSize || tag.size() != tagSize)
        throw FormatError("Envelope size");
    const Bytes ciphertext = base64Decode(textMember(envelope, "c", "Invalid envelope"));
    // The key is checked only after the envelope's shape, so a malformed envelope is reported as
    // such even when the key is also bad.
    requireKey(key);
    const std::string aad = context(label, values);

    SecretBytes plaintext(ciphertext.size());
    CipherContext c;
    int length = 0;
    // The tag must be set before EVP_DecryptFinal_ex, which checks it against the ciphertext and
    // the context bytes.
    if (EVP_DecryptInit_ex2(c.ctx, algorithms_->aesGcm, key.data(), nonce.data(), nullptr) != 1
        || EVP_DecryptUpdate(c.ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                             intSize(aad.size())) != 1
        || EVP_DecryptUpdate(c.ctx, plaintext.data(), &length, ciphertext.data(), intSize(ciphertext.size())) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, tagSize, const_cast<std::uint8_t*>(tag.data())) != 1)
        cipherFailure();
    // A wrong key, label or values, or any changed byte, fails here. The unverified plaintext is
    // then wiped, and CipherAuthError is thrown instead of a FormatError.
    if (EVP_DecryptFinal_ex(c.ctx, plaintext.data() + length, &length) != 1) {
        plaintext.wipe();
        throw CipherAuthError();
    }
    return plaintext;
}

Json VaultCrypto::openJson(const Json& envelope, ByteView key, std::string_view label,
                           const ContextValues& values) const
{
    // The plaintext is parsed while it is still held and is wiped when it leaves scope.
    const SecretBytes plaintext = open(envelope, key, label, values);
    return jsonObject(parseJson(plaintext.text()));
}

SecretBytes VaultCrypto::_exchange(ByteView masterKey, std::string_view userId) const
{
    // The X25519 secret is the HKDF output itself. Different user ids give different keys under
    // one master key.
    return derive(masterKey, "x25519", {userId});
}

VaultCrypto::KeyPair VaultCrypto::_signing(ByteView masterKey, std::string_view userId) const
{
    // The 32-byte HKDF output is the Ed25519 seed, so the same master key and user id always give
    // the same signing pair.
    const SecretBytes seed = derive(masterKey, "ed25519", {userId});
    KeyPair pair;
    crypto_sign_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), seed.data());
    return pair;
}

Json VaultCrypto::publicKeys(ByteView masterKey, std::string_view userId) const
{
    // derive does not check the key's size, so it is checked here first.
    requireKey(masterKey);
    const SecretBytes exchangeKey = _exchange(masterKey, userId);
    std::array<std::uint8_t, crypto_scalarmult_BYTES> exchangePublic{};
    if (crypto_scalarmult_base(exchangePublic.data(), exchangeKey.data()) != 0)
        throw std::runtime_error("X25519 failed");
    const KeyPair signing = _signing(masterKey, userId);

    Json keys = Json::object();
    keys["exchange"] = base64Encode(exchangePublic);
    keys["signing"] = base64Encode(signing.publicKey);
    return keys;
}

std::string VaultCrypto::recoveryProof(ByteView masterKey, std::string_view userId, std::string_view deviceId,
                                       std::string_view nonce) const
{
    requireKey(masterKey);
    // The signed message is the context array of the label with the user, the device and the
    // nonce, so a proof does not verify for another nonce or device.
    const std::string message = context("recovery proof", {userId, deviceId, nonce});
    const KeyPair signing = _signing(masterKey, userId);
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), signing.secretKey.data());
    return base64Encode(signature);
}

std::string VaultCrypto::fingerprint(std::string_view userId, const Json& keys) const
{
    if (!keys.is_object())
        throw FormatError("Invalid public keys");
    // Hashing the user id together with both key texts changes the code if either key or the id
    // changes.
    const std::string input = context("identity", {userId, textMember(keys, "exchange", "Invalid public keys"),
                                                   textMember(keys, "signing", "Invalid public keys")});
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());

    static constexpr char hex[] = "0123456789abcdef";
    std::string code;
    // 32 digest bytes give 64 hex digits in 16 groups of 4, plus 15 blanks: 79 characters.
    code.reserve(79);
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // A blank goes before every even byte index after 0: the digest bytes ab 01 9f 30 begin
        // "ab01 9f30".
        if (i > 0 && i % 2 == 0)
            code += ' ';
        code += hex[digest[i] >> 4];
        code += hex[digest[i] & 0x0f];
    }
    return code;
}

Json VaultCrypto::_sealSigned(std::string& content, ByteView masterKey, std::string_view senderId,
                              const Json& recipientKeys, std::string_view signatureLabel,
                              ContextValues signedValues) const
{
    // content holds the secret being shared, so it is zeroed on every exit, including each early
    // throw.
    if (!recipientKeys.is_object()) {
        sodium_memzero(content.data(), content.size());
        throw FormatError("Invalid public keys");
    }
    Bytes recipientExchange;
    try {
        recipientExchange = base64Decode(textMember(recipientKeys, "exchange", "Invalid public keys"));
    } catch (...) {
        sodium_memzero(content.data(), content.size());
        throw;
    }
    if (recipientExchange.size() != crypto_box_PUBLICKEYBYTES) {
        sodium_memzero(content.data(), content.size());
        throw FormatError("Public key size");
    }
    // A sealed box is the content plus crypto_box_SEALBYTES for the ephemeral public key and the
    // tag.
    Bytes sealedBox(content.size() + crypto_box_SEALBYTES);
    const int sealed = crypto_box_seal(sealedBox.data(), reinterpret_cast<const unsigned char*>(content.data()),
                                       content.size(), recipientExchange.data());
    sodium_memzero(content.data(), content.size());
    if (sealed != 0)
        throw FormatError("Public key");
    const std::string sealedText = base64Encode(sealedBox);

    // signedValues is a copy, so appending does not touch the caller's list. The added view points
    // at sealedText, which outlives the context call. Signing the sealed text ties the signature
    // to this exact ciphertext.
    signedValues.emplace_back(sealedText);
    const std::string message = context(signatureLabel, signedValues);
    // The signing key is the sender's Ed25519 key derived from the master key. The recipient
    // checks it against the sender's published signing key.
    const KeyPair signing = _signing(masterKey, senderId);
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), signing.secretKey.data());

    Json result = Json::object();
    result["v"] = 1;
    result["sealed"] = sealedText;
    result["signature"] = base64Encode(signature);
    return result;
}

SecretBytes VaultCrypto::_openSigned(const Json& box, ByteView masterKey, std::string_view recipientId,
                                     const Json& senderKeys, std::string_view signatureLabel,
                                     ContextValues signedValues, const char* versionError,
                                     const char* signatureError) const
{
    if (!isVersionOne(box))
        throw FormatError(versionError);
    requireKey(masterKey);
    // Both members are read before any check of senderKeys, so a box without them reports
    // signatureError.
    const std::string& sealedText = textMember(box, "sealed", signatureError);
    const Bytes signature = base64Decode(textMember(box, "signature", signatureError));
    if (!senderKeys.is_object())
        throw FormatError("Invalid public keys");
    const Bytes signingKey = base64Decode(textMember(senderKeys, "signing", "Invalid public keys"));
    // The message is rebuilt from the caller's values plus the received sealed text. If the
    // sender, recipient, list, role or version differs, verification fails.
    signedValues.emplace_back(sealedText);
    const std::string message = context(signatureLabel, signedValues);
    // Signature and key lengths are checked first because crypto_sign_verify_detached reads fixed
    // lengths. Nothing is decrypted unless the signature verifies.
    if (signature.size() != crypto_sign_BYTES || signingKey.size() != crypto_sign_PUBLICKEYBYTES
        || crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), signingKey.data()) != 0)
        throw FormatError(signatureError);

    const Bytes sealedBox = base64Decode(sealedText);
    // Anything shorter than the overhead cannot be a sealed box, and this check keeps the size
    // subtraction below from wrapping.
    if (sealedBox.size() < crypto_box_SEALBYTES)
        throw CipherAuthError();
    // crypto_box_seal_open needs the recipient's public key as well as its secret one, so the
    // public key is recomputed from the derived secret.
    const SecretBytes exchangeKey = _exchange(masterKey, recipientId);
    std::array<std::uint8_t, crypto_box_PUBLICKEYBYTES> exchangePublic{};
    crypto_scalarmult_base(exchangePublic.data(), exchangeKey.data());
    SecretBytes content(sealedBox.size() - crypto_box_SEALBYTES);
    if (crypto_box_seal_open(content.data(), sealedBox.data(), sealedBox.size(), exchangePublic.data(),
                             exchangeKey.data())
        != 0)
        throw CipherAuthError();
    return content;
}

Json VaultCrypto::share(ByteView listKey, ByteView masterKey, std::string_view senderId,
                        std::string_view recipientId, std::string_view listId, std::string_view role,
                        std::int64_t keyVersion, const Json& recipientKeys) const
{
    requireKey(listKey);
    requireKey(masterKey);
    // The list key is carried as Base64 text at the end of the context array. The temporary text
    // is wiped once it has been copied into content.
    std::string encodedKey = base64Encode(listKey);
    std::string content = context("share-key", {senderId, recipientId, listId, role, keyVersion, encodedKey});
    sodium_memzero(encodedKey.data(), encodedKey.size());
    // The signature covers the same values without the key, followed by the sealed text.
    return _sealSigned(content, masterKey, senderId, recipientKeys, "share-signature",
                       {senderId, recipientId, listId, role, keyVersion});
}

SecretBytes VaultCrypto::openShare(const Json& share, ByteView masterKey, std::string_view senderId,
                                   std::string_view recipientId, std::string_view listId, std::string_view role,
                                   std::int64_t keyVersion, const Json& senderKeys) const
{
    const SecretBytes content = _openSigned(share, masterKey, recipientId, senderKeys, "share-signature",
                                            {senderId, recipientId, listId, role, keyVersion}, "Share version",
                                            "Share signature");

    // Only the exact context the share was made for is accepted: list, role, version, sender and recipient.
    Json array = sharedContext(content);
    // A reference into array, so the wipe below clears this copy of the encoded key.
    std::string& encodedKey = array.back().get_ref<std::string&>();
    SecretBytes candidate;
    try {
        // A bad Base64 key leaves candidate empty. It then fails the size check and is reported as
        // Share context.
        candidate = base64DecodeSecret(encodedKey);
    } catch (const FormatError&) {
        candidate.wipe();
    }
    std::string expected = context("share-key", {senderId, recipientId, listId, role, keyVersion, encodedKey});
    // Sizes are compared first because sodium_memcmp compares a fixed length, in constant time.
    // The expected text is rebuilt from the caller's arguments and the received key, so opened
    // bytes that differ in any field are refused.
    const bool matches = candidate.size() == keySize && expected.size() == content.size()
        && sodium_memcmp(expected.data(), content.data(), content.size()) == 0;
    // expected also holds the encoded key, so it is wiped whatever the outcome.
    sodium_memzero(expected.data(), expected.size());
    sodium_memzero(encodedKey.data(), encodedKey.size());
    if (!matches)
        throw FormatError("Share context");
    return candidate;
}

Json VaultCrypto::shareName(std::string_view name, ByteView masterKey, std::string_view senderId,
                            std::string_view recipientId, std::string_view listId, const Json& recipientKeys) const
{
    requireKey(masterKey);
    std::string content = context("share-name", {senderId, recipientId, listId, name});
    return _sealSigned(content, masterKey, senderId, recipientKeys, "share-name-signature",
                       {senderId, recipientId, listId});
}

std::string VaultCrypto::openShareName(const Json& box, ByteView masterKey, std::string_view senderId,
                                       std::string_view recipientId, std::string_view listId,
                                       const Json& senderKeys) const
{
    const SecretBytes content = _openSigned(box, masterKey, recipientId, senderKeys, "share-name-signature",
                                            {senderId, recipientId, listId}, "Share version", "Share signature");
    Json array = sharedContext(content);
    // The name is the last element. The whole rebuilt text is compared with the opened bytes.
    std::string name = array.back().get<std::string>();
    // Only a name made for exactly this list, sender and recipient is accepted.
    if (context("share-name", {senderId, recipientId, listId, name}) != content.text())
        throw FormatError("Share context");
    return name;
}

SecretBytes VaultCrypto::recoveryWords() const
{
    // 32 random bytes are 256 bits of entropy, which BIP-39 encodes as 24 words.
    const SecretBytes entropy = SecretBytes::random(keySize);
    return bip39::mnemonicFromEntropy(entropy.view());
}

SecretBytes VaultCrypto::_recoveryKey(std::string_view words, ByteView salt, std::string_view userId) const
{
    // Normalizing first keeps the case and spacing of typed words from changing the key.
    const SecretBytes normal = normalizeWords(words);
    const SecretBytes entropy = bip39::entropyFromMnemonic(normal.text());
    // The salt and user id go into HKDF, so the same words give different keys for different users
    // and envelopes.
    return derive(entropy.view(), "recovery", {userId}, salt);
}

Json VaultCrypto::recoveryEnvelope(std::string_view words, ByteView masterKey, std::string_view userId) const
{
    requireKey(masterKey);
    // A new 32-byte salt is made each time. It is stored beside the envelope fields, and open
    // ignores it because open reads only v, n, c and t.
    const SecretBytes salt = randomKey();
    const SecretBytes key = _recoveryKey(words, salt.view(), userId);
    // The master key is sealed under the label "vault" bound to the user id, and recover opens it
    // with the same binding.
    Json envelope = seal(masterKey, key.view(), "vault", {userId});
    envelope["salt"] = base64Encode(salt.view());
    return envelope;
}

SecretBytes VaultCrypto::recover(std::string_view words, const Json& envelope, std::string_view userId) const
{
    // Checked here because the salt is read before open reaches its own version check.
    if (!envelope.is_object())
        throw FormatError("Envelope version");
    const Bytes salt = base64Decode(textMember(envelope, "salt", "Invalid recovery envelope"));
    const SecretBytes key = _recoveryKey(words, salt, userId);
    // Words that decode but differ give a different key, and open then fails with CipherAuthError.
    return open(envelope, key.view(), "vault", {userId});
}

} // namespace pw
