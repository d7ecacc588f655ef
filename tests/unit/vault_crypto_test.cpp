/*
 * Checks vault crypto. It seals bytes and JSON into versioned envelopes bound to a label and
 * context values, and opening fails with CipherAuthError under any other context, key or
 * ciphertext. Malformed envelopes fail with specific FormatError codes. Further tests cover
 * public-key fingerprints, signed shares of list keys and list names between a sender and a
 * recipient, and key derivation. The fixture gives each test a fresh random 32-byte key plus fixed
 * record and list ids to use as context.
 */
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/security/vault_crypto.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <regex>

using namespace pw;

namespace {

class VaultCryptoTest : public ::testing::Test {
protected:
    VaultCrypto crypto;
    SecretBytes key = crypto.randomKey();
    const std::string record = "a8098c1a-f86e-41d3-9a0c-0305e82c3301";
    const std::string list = "886313e1-3b8a-4372-9b90-0c9aee199e5d";
};

// Copies the opened plaintext into a string so it can be compared as text; a failing open throws.
std::string openText(const VaultCrypto& crypto, const Json& envelope, const SecretBytes& key, const char* label,
                     const ContextValues& values)
{
    return std::string(crypto.open(envelope, key.view(), label, values).text());
}

} // namespace

TEST_F(VaultCryptoTest, SealedEnvelopeHasTheFixedShapeAndOpensWithItsContext)
{
    const Json envelope = crypto.seal(asBytes("Milk"), key.view(), "list", {record, list, 1});
    // Serialization starts with the version and then the nonce, so field order is fixed.
    ASSERT_EQ(compactJson(envelope).substr(0, 12), R"({"v":1,"n":")");
    EXPECT_EQ(envelope.size(), 4u);
    // 16 Base64 characters hold 12 nonce bytes, and 24 hold the 16-byte tag.
    EXPECT_EQ(envelope["n"].get<std::string>().size(), 16u);
    EXPECT_EQ(envelope["t"].get<std::string>().size(), 24u);
    // The ciphertext is as long as the 4-byte plaintext, with no padding.
    EXPECT_EQ(base64Decode(envelope["c"].get<std::string>()).size(), 4u);
    EXPECT_EQ(openText(crypto, envelope, key, "list", {record, list, 1}), "Milk");
}

TEST_F(VaultCryptoTest, EnvelopeDoesNotOpenWithAnyOtherContextKeyOrByte)
{
    const Json envelope = crypto.seal(asBytes("Milk"), key.view(), "list", {record, list, 1});
    const SecretBytes otherKey = crypto.randomKey();
    EXPECT_THROW(crypto.open(envelope, key.view(), "list", {record, list, 2}), CipherAuthError);
    EXPECT_THROW(crypto.open(envelope, key.view(), "item", {record, list, 1}), CipherAuthError);
    // Text "1" and integer 1 give different contexts, so the value's type is bound as well as its
    // content.
    EXPECT_THROW(crypto.open(envelope, key.view(), "list", {record, list, "1"}), CipherAuthError);
    EXPECT_THROW(crypto.open(envelope, otherKey.view(), "list", {record, list, 1}), CipherAuthError);
    Json altered = envelope;
    std::string c = altered["c"].get<std::string>();
    // Changing the first Base64 character alters the first ciphertext byte, so the tag check must
    // fail.
    c[0] = c[0] == 'A' ? 'B' : 'A';
    altered["c"] = c;
    EXPECT_THROW(crypto.open(altered, key.view(), "list", {record, list, 1}), CipherAuthError);
}

TEST_F(VaultCryptoTest, MalformedEnvelopesFailWithTheirFormatError)
{
    const Json good = crypto.seal(asBytes("x"), key.view(), "list", {record});
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string error;
    };
    // Each case breaks one part of a valid envelope. Version 1.0 fails like version 2 although it
    // equals 1 numerically, and a non-text nonce is reported as a size fault.
    const Case cases[] = {
        {"version 2", [](Json& e) { e["v"] = 2; }, "Envelope version"},
        {"version as text", [](Json& e) { e["v"] = "1"; }, "Envelope version"},
        {"version 1.0", [](Json& e) { e["v"] = 1.0; }, "Envelope version"},
        {"no version", [](Json& e) { e.erase("v"); }, "Envelope version"},
        {"16-byte nonce", [](Json& e) { e["n"] = base64Encode(Bytes(16)); }, "Envelope size"},
        {"15-byte tag", [](Json& e) { e["t"] = base64Encode(Bytes(15)); }, "Envelope size"},
        {"nonce not text", [](Json& e) { e["n"] = 5; }, "Envelope size"},
        {"nonce not Base64", [](Json& e) { e["n"] = "!!!!"; }, "Invalid Base64"},
        {"ciphertext missing", [](Json& e) { e.erase("c"); }, "Invalid envelope"},
    };
    for (const auto& c : cases) {
        Json envelope = good;
        c.change(envelope);
        // An open that succeeds is recorded as a failure, and any error other than FormatError
        // ends the test with an uncaught exception.
        try {
            crypto.open(envelope, key.view(), "list", {record});
            ADD_FAILURE() << c.name << " opened";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.code(), c.error) << c.name;
        }
    }
    EXPECT_THROW(crypto.open(Json::array(), key.view(), "list", {record}), FormatError);
    // Keys of 31 or 33 bytes are refused as FormatError, so both seal and open require 32 bytes.
    EXPECT_THROW(crypto.seal(asBytes("x"), Bytes(31), "list", {record}), FormatError);
    EXPECT_THROW(crypto.open(good, Bytes(33), "list", {record}), FormatError);
}

TEST_F(VaultCryptoTest, JsonRoundTripAndTwoSealsOfOneValueDiffer)
{
    Json value = Json::object();
    value["name"] = "Äpfel / Birnen";
    value["quantity"] = 2;
    const Json a = crypto.sealJson(value, key.view(), "item", {record, list, 1});
    const Json b = crypto.sealJson(value, key.view(), "item", {record, list, 1});
    // Two seals of the same value and context get different nonces.
    EXPECT_NE(a["n"], b["n"]);
    EXPECT_EQ(crypto.openJson(a, key.view(), "item", {record, list, 1}), value);
    const Json array = crypto.seal(asBytes("[1]"), key.view(), "item", {record, list, 1});
    // "[1]" is valid JSON, but openJson accepts only an object.
    EXPECT_THROW(crypto.openJson(array, key.view(), "item", {record, list, 1}), FormatError);
}

TEST_F(VaultCryptoTest, FingerprintIsSixteenHexGroupsAndDependsOnKeyOrder)
{
    const Json keys = crypto.publicKeys(key.view(), "user");
    const std::string code = crypto.fingerprint("user", keys);
    // Sixteen groups of four lower-case hex digits, separated by single spaces: 64 hex digits in
    // all.
    EXPECT_TRUE(std::regex_match(code, std::regex("([0-9a-f]{4} ){15}[0-9a-f]{4}"))) << code;
    EXPECT_EQ(crypto.fingerprint("user", keys), code);
    // Swapping which key sits under which name must change the code, as must a different user id.
    Json swapped = Json::object();
    swapped["exchange"] = keys["signing"];
    swapped["signing"] = keys["exchange"];
    EXPECT_NE(crypto.fingerprint("user", swapped), code);
    EXPECT_NE(crypto.fingerprint("other", keys), code);
}

TEST_F(VaultCryptoTest, ShareOpensOnlyForTheExactContextItWasMadeFor)
{
    const SecretBytes recipientMaster = crypto.randomKey();
    const Json senderKeys = crypto.publicKeys(key.view(), "sender");
    const Json recipientKeys = crypto.publicKeys(recipientMaster.view(), "recipient");
    const SecretBytes listKey = crypto.randomKey();
    // Shares the list key from sender to recipient for the given list, role and version, sealed to
    // the recipient's public keys.
    const Json share = crypto.share(listKey.view(), key.view(), "sender", "recipient", list, "editor", 2, recipientKeys);
    EXPECT_EQ(compactJson(share).substr(0, 16), R"({"v":1,"sealed":)");
    // The decoded signature is 64 bytes.
    EXPECT_EQ(base64Decode(share["signature"].get<std::string>()).size(), 64u);

    EXPECT_TRUE(crypto.openShare(share, recipientMaster.view(), "sender", "recipient", list, "editor", 2, senderKeys)
                == listKey);

    auto openError = [&](const Json& s, const char* role, std::int64_t version, const Json& keys) {
        try {
            crypto.openShare(s, recipientMaster.view(), "sender", "recipient", list, role, version, keys);
        } catch (const FormatError& e) {
            return e.code();
        } catch (const CipherAuthError&) {
            return std::string("cipher");
        }
        return std::string("opened");
    };
    // A different role, version or signer key fails the signature check, so the signature covers
    // all three.
    EXPECT_EQ(openError(share, "viewer", 2, senderKeys), "Share signature");
    EXPECT_EQ(openError(share, "editor", 3, senderKeys), "Share signature");
    EXPECT_EQ(openError(share, "editor", 2, recipientKeys), "Share signature");
    Json v2 = share;
    v2["v"] = 2;
    EXPECT_EQ(openError(v2, "editor", 2, senderKeys), "Share version");

    // A wrong recipient cannot open it, even with a valid signature.
    const SecretBytes stranger = crypto.randomKey();
    // With the right signer keys but the wrong recipient key, the signature still verifies and
    // decryption fails with CipherAuthError.
    EXPECT_THROW(crypto.openShare(share, stranger.view(), "sender", "recipient", list, "editor", 2, senderKeys),
                 CipherAuthError);
}

TEST_F(VaultCryptoTest, AListNameSharedWithAnInvitationOpensOnlyForItsListSenderAndRecipient)
{
    const SecretBytes recipientMaster = crypto.randomKey();
    const Json senderKeys = crypto.publicKeys(key.view(), "sender");
    const Json recipientKeys = crypto.publicKeys(recipientMaster.view(), "recipient");
    const Json box = crypto.shareName("Einkauf „Wochenende“", key.view(), "sender", "recipient", list, recipientKeys);
    EXPECT_EQ(crypto.openShareName(box, recipientMaster.view(), "sender", "recipient", list, senderKeys),
              "Einkauf „Wochenende“");

    auto openError = [&](const Json& b, const std::string& listId, const Json& keys, const SecretBytes& master) {
        try {
            crypto.openShareName(b, master.view(), "sender", "recipient", listId, keys);
        } catch (const FormatError& e) {
            return e.code();
        } catch (const CipherAuthError&) {
            return std::string("cipher");
        }
        return std::string("opened");
    };
    EXPECT_EQ(openError(box, record, senderKeys, recipientMaster), "Share signature") << "another list";
    EXPECT_EQ(openError(box, list, recipientKeys, recipientMaster), "Share signature") << "another sender";
    // A random master key stands in for the wrong recipient: the signature still holds, so only
    // decryption fails.
    EXPECT_EQ(openError(box, list, senderKeys, crypto.randomKey()), "cipher") << "another recipient";
    // A share of the list key is no name, though both are sealed and signed alike.
    const SecretBytes listKey = crypto.randomKey();
    const Json share = crypto.share(listKey.view(), key.view(), "sender", "recipient", list, "editor", 2, recipientKeys);
    // A list-key share read as a name fails the signature check, so the two kinds of box are
    // signed over different content.
    EXPECT_EQ(openError(share, list, senderKeys, recipientMaster), "Share signature");
}

TEST_F(VaultCryptoTest, ShareToAKeyThatIsNot32BytesFailsBeforeSealing)
{
    Json bad = Json::object();
    // A 31-byte exchange key, and then one that is not Base64, must each be refused as
    // FormatError.
    bad["exchange"] = base64Encode(Bytes(31));
    bad["signing"] = base64Encode(Bytes(32));
    const SecretBytes listKey = crypto.randomKey();
    EXPECT_THROW(crypto.share(listKey.view(), key.view(), "s", "r", list, "viewer", 1, bad), FormatError);
    bad["exchange"] = "not base64!";
    EXPECT_THROW(crypto.share(listKey.view(), key.view(), "s", "r", list, "viewer", 1, bad), FormatError);
}

TEST_F(VaultCryptoTest, DeriveDependsOnKeyLabelValuesAndSalt)
{
    // Derivation is deterministic and gives 32 bytes. Changing a context value, adding a salt or
    // changing the label each gives another key.
    const SecretBytes a = crypto.derive(key.view(), "record-key", {"item", record, 1});
    EXPECT_EQ(a.size(), 32u);
    EXPECT_TRUE(a == crypto.derive(key.view(), "record-key", {"item", record, 1}));
    EXPECT_FALSE(a == crypto.derive(key.view(), "record-key", {"list", record, 1}));
    EXPECT_FALSE(a == crypto.derive(key.view(), "record-key", {"item", record, 1}, Bytes{1}));
    EXPECT_FALSE(a == crypto.derive(key.view(), "other", {"item", record, 1}));
}
