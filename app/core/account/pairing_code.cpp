/*
 * Turns pairing parts into a shareable code and back, and derives the challenge and key that both
 * devices compute from them. A code is URL-safe Base64 of the JSON array [1, user, request,
 * device, secret]. Decoding strips invisible characters and the QR prefix, limits length and
 * alphabet, then checks the version, the three UUIDs and a 32-byte secret. Copies of the secret
 * made along the way are zeroed with sodium_memzero before they go out of scope.
 */
#include "core/account/pairing_code.h"

#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/common/json.h"
#include "core/common/uuid.h"
#include "core/security/context_values.h"
#include "core/security/vault_crypto.h"

#include <nlohmann/json.hpp>
#include <openssl/sha.h>
#include <sodium.h>

#include <array>

namespace pw {

namespace {

// Counted after invisible characters and the prefix are removed, so long pasted text is refused
// before any decoding.
constexpr qsizetype maxCodeLength = 512;
const QLatin1String qrPrefix("pemberwick-pairing:");

[[noreturn]] void invalid()
{
    throw FormatError("pairing_code_invalid");
}

bool isInvisible(QChar c)
{
    const char16_t u = c.unicode();
    // White space and the zero-width characters that copied text can carry.
    return c.isSpace() || u == 0x200B || u == 0x200C || u == 0x200D || u == 0xFEFF;
}

bool isCodeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // Both Base64 alphabets (+ / and - _) plus padding, so either encoding passes.
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'+'
        || u == u'/' || u == u'-' || u == u'=';
}

std::string compactParts(const PairingParts& parts)
{
    std::string secret(parts.secret.text());
    // The secret is moved into the array and wiped there after serializing; the returned text
    // still holds it, so callers wipe that too.
    Json array = Json::array({ 1, parts.userId, parts.requestId, parts.deviceId, std::move(secret) });
    std::string text = compactJson(array);
    std::string& kept = array.back().get_ref<std::string&>();
    sodium_memzero(kept.data(), kept.size());
    return text;
}

} // namespace

PairingParts decodePairingCode(const QString& text)
{
    QString code;
    code.reserve(text.size());
    for (const QChar c : text) {
        if (!isInvisible(c))
            code.append(c);
    }
    if (code.startsWith(qrPrefix))
        code.remove(0, qrPrefix.size());
    if (code.size() > maxCodeLength)
        invalid();
    for (const QChar c : std::as_const(code)) {
        if (!isCodeCharacter(c))
            invalid();
    }

    Json array;
    try {
        const QByteArray ascii = code.toLatin1();
        // Any FormatError from decoding or parsing becomes pairing_code_invalid.
        const Bytes decoded = base64DecodeLenient(std::string_view(ascii.constData(), ascii.size()));
        array = parseJson(asText(decoded));
    } catch (const FormatError&) {
        invalid();
    }
    // [1, u, r, d, s] passes; a version of 2, a version written as 1.0 or a sixth element is
    // refused.
    if (!array.is_array() || array.size() != 5 || !array[0].is_number_integer() || array[0] != 1)
        invalid();
    for (std::size_t i = 1; i < 5; ++i) {
        if (!array[i].is_string())
            invalid();
    }
    for (std::size_t i = 1; i < 4; ++i) {
        if (!isValidUuid(array[i].get_ref<const std::string&>()))
            invalid();
    }
    std::string& secretText = array[4].get_ref<std::string&>();
    bool secretValid = false;
    try {
        // Validity is only recorded here and acted on after the secret text is copied and wiped,
        // so a bad secret is still wiped.
        secretValid = base64DecodeSecret(secretText).size() == 32;
    } catch (const FormatError&) {
    }
    PairingParts parts { array[1].get<std::string>(), array[2].get<std::string>(), array[3].get<std::string>(),
        SecretBytes::copyOf(secretText) };
    sodium_memzero(secretText.data(), secretText.size());
    if (!secretValid)
        invalid();
    return parts;
}

std::string pairingCode(const PairingParts& parts)
{
    std::string json = compactParts(parts);
    std::string code = base64UrlEncode(asBytes(json));
    // The JSON holding the secret is zeroed once encoded; the returned code still carries it.
    sodium_memzero(json.data(), json.size());
    return code;
}

std::string pairingQrText(const PairingParts& parts)
{
    return std::string(qrPrefix.data(), static_cast<std::size_t>(qrPrefix.size())) + pairingCode(parts);
}

std::string pairingChallenge(const PairingParts& parts)
{
    std::string input
        = contextBytes("pairing-proof", { 1, parts.userId, parts.requestId, parts.deviceId, parts.secret.text() });
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    // Hashes the context bytes, so the challenge shown to the server depends on the secret without
    // carrying it.
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
    sodium_memzero(input.data(), input.size());
    return base64Encode(digest);
}

SecretBytes pairingKey(const VaultCrypto& crypto, const PairingParts& parts)
{
    // Decodes the Base64 text back to the secret's raw bytes before deriving.
    const SecretBytes secret = base64DecodeSecret(parts.secret.text());
    return crypto.derive(secret.view(), "pairing", { parts.userId, parts.requestId, parts.deviceId });
}

} // namespace pw
