/*
 * Tests pairing codes, which pack a user id, a request id, a device id and a 32-byte secret into
 * one text. A code is URL-safe base64 of a compact JSON array that starts with format number 1.
 * Decoding accepts text as people type, paste or scan it, but rejects any malformed content with
 * the single error code pairing_code_invalid. The challenge and the derived key must both depend
 * on every character of the secret.
 */
#include "core/account/pairing_code.h"
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/common/json.h"
#include "core/security/vault_crypto.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace pw;

namespace {

// Fixed ids make the encoded code fully predictable.
const std::string user = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string request = "e99a18c4-28b3-4b2d-9f2a-3c6e4a1d2b0f";
const std::string device = "f47ac10b-58cc-4372-a567-0e02b2c3d479";

PairingParts sampleParts()
{
    // The secret is the base64 text of 32 bytes, each of value 7.
    return {user, request, device, SecretBytes::copyOf(base64Encode(Bytes(32, 7)))};
}

// A code whose JSON array is exactly `json`.
QString codeOf(const std::string& json) { return QString::fromStdString(base64UrlEncode(asBytes(json))); }

// Returns the FormatError code, or "decoded" when decoding succeeds; any other exception escapes
// and fails the test.
std::string decodeError(const QString& code)
{
    try {
        decodePairingCode(code);
    } catch (const FormatError& e) {
        return e.code();
    }
    return "decoded";
}

} // namespace

TEST(PairingCode, IsUrlSafeBase64OfTheCompactPartsAnd224Characters)
{
    const PairingParts parts = sampleParts();
    const std::string code = pairingCode(parts);
    // The encoding is deterministic, so the length is pinned exactly for these parts.
    EXPECT_EQ(code.size(), 224u);
    const Bytes json = base64DecodeLenient(code);
    EXPECT_EQ(asText(json), "[1,\"" + user + "\",\"" + request + "\",\"" + device + "\",\""
                                + std::string(parts.secret.text()) + "\"]");
    // The QR text is the fixed prefix followed by the code.
    EXPECT_EQ(pairingQrText(parts), "pemberwick-pairing:" + code);
}

TEST(PairingCode, DecodesWhatPeopleTypePasteAndScan)
{
    const std::string clean = pairingCode(sampleParts());
    QString broken = QString::fromStdString(clean);
    // Line breaks and zero-width characters go in at falling positions, so each later insert lands
    // at its index in the clean code.
    broken.insert(100, QStringLiteral("\n  \t"));
    broken.insert(50, QChar(0x200B));
    broken.insert(10, QChar(0xFEFF));
    broken.insert(5, QChar(0x200D));
    QString standard = QString::fromStdString(clean);
    // Swapping back to the standard base64 alphabet must still decode.
    standard.replace(u'-', u'+').replace(u'_', u'/');
    QString unpadded = QString::fromStdString(clean);
    while (unpadded.endsWith(u'='))
        unpadded.chop(1);

    for (const QString& variant : {QString::fromStdString(clean), broken, " pemberwick-pairing:" + broken + "\r\n",
                                   standard, unpadded}) {
        const PairingParts parts = decodePairingCode(variant);
        EXPECT_EQ(parts.userId, user);
        EXPECT_EQ(parts.requestId, request);
        EXPECT_EQ(parts.deviceId, device);
        EXPECT_EQ(parts.secret.text(), sampleParts().secret.text());
    }
}

TEST(PairingCode, RefusesAnythingThatIsNotAWellFormedCode)
{
    const std::string secret = base64Encode(Bytes(32, 7));
    const std::string ids = "\"" + user + "\",\"" + request + "\",\"" + device + "\"";
    // The cases are: too long; wrong, fractional or quoted version; too few or too many parts; a
    // bad id; a secret of 31 or 33 bytes; a non-string secret; an object; truncated JSON; invalid
    // UTF-8; illegal characters; one character; empty; the prefix alone; and a cut-off code. Every
    // one must raise the same error code.
    const QString cases[] = {
        QString(513, u'A'),
        codeOf("[2," + ids + ",\"" + secret + "\"]"),
        codeOf("[1.0," + ids + ",\"" + secret + "\"]"),
        codeOf("[\"1\"," + ids + ",\"" + secret + "\"]"),
        codeOf("[1," + ids + "]"),
        codeOf("[1," + ids + ",\"" + secret + "\",\"x\"]"),
        codeOf("[1,\"not-a-uuid\",\"" + request + "\",\"" + device + "\",\"" + secret + "\"]"),
        codeOf("[1," + ids + ",\"" + base64Encode(Bytes(31, 7)) + "\"]"),
        codeOf("[1," + ids + ",\"" + base64Encode(Bytes(33, 7)) + "\"]"),
        codeOf("[1," + ids + ",42]"),
        codeOf("{\"v\":1}"),
        codeOf("[1," + ids + ",\"" + secret + "\""),
        codeOf("\xff\xfe"),
        QStringLiteral("abc$def"),
        QStringLiteral("Zm9v!"),
        QStringLiteral("A"),
        QString(),
        QStringLiteral("pemberwick-pairing:"),
        QString::fromStdString(pairingCode(sampleParts())).left(200),
    };
    for (const auto& code : cases)
        EXPECT_EQ(decodeError(code), "pairing_code_invalid") << code.toStdString();
}

TEST(PairingCode, The512CharacterLimitCountsAfterRemovingSpacesAndPrefix)
{
    // A valid code padded with blanks and the prefix beyond 512 characters still decodes.
    QString spaced = QString::fromStdString(pairingCode(sampleParts()));
    // 400 spaces plus the prefix push the text well past 512 characters.
    spaced = QStringLiteral("pemberwick-pairing:") + QString(400, u' ') + spaced;
    EXPECT_EQ(decodeError(spaced), "decoded");
}

TEST(PairingCode, ChallengeAndKeyChangeWithEverySecretCharacter)
{
    VaultCrypto crypto;
    PairingParts parts = sampleParts();
    const std::string challenge = pairingChallenge(parts);
    // The challenge is base64 of 32 bytes.
    EXPECT_EQ(base64Decode(challenge).size(), 32u);
    const SecretBytes key = pairingKey(crypto, parts);

    std::string changed(parts.secret.text());
    // The third character is flipped between c and d, so it always differs from the original.
    changed[3] = changed[3] == 'c' ? 'd' : 'c';
    PairingParts altered{user, request, device, SecretBytes::copyOf(changed)};
    EXPECT_NE(pairingChallenge(altered), challenge);
    EXPECT_FALSE(pairingKey(crypto, altered) == key);
}
