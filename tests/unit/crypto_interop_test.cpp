// The formats must interoperate with any other correct implementation: these tests compare with an independent
// one (tests/interop/crypto_reference.py) in both directions.
#include "core/account/pairing_code.h"
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/security/bip39.h"
#include "core/security/vault_crypto.h"
#include "support/error_code.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::errorOf;

namespace {

// Vectors produced by the independent implementation. The directory comes from a compile-time
// macro.
Json loadVectors()
{
    QFile file(QStringLiteral(PEMBERWICK_INTEROP_DIR "/vectors.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("vectors.json is missing");
    return parseJson(file.readAll().toStdString());
}

// Lowercase hex, high nibble first, the form in which the vectors store derived keys.
std::string hex(ByteView bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Each test gets a fresh VaultCrypto and a freshly loaded set of vectors. s() reads a string
// field, and key() decodes a base64 field into secret bytes.
class CryptoInterop : public ::testing::Test {
protected:
    VaultCrypto crypto;
    Json v = loadVectors();
    std::string s(const char* name) const { return v[name].get<std::string>(); }
    SecretBytes key(const char* name) const { return base64DecodeSecret(s(name)); }
};

} // namespace

TEST_F(CryptoInterop, TheirValuesOpenAndMatchHere)
{
    const SecretBytes master = key("master");
    const SecretBytes otherMaster = key("other_master");
    const SecretBytes listKey = key("list_key");

    // The context fields include a slash, plus, equals, non-ASCII letters, a quote and a newline,
    // so the escaping must match byte for byte.
    EXPECT_EQ(VaultCrypto::context("share-key", {s("user"), s("other"), s("list"), "editor", 3, "a/b+c=",
                                                 "Grüße \"x\"\n"}),
              s("context"));
    // Derivation is checked both without a salt and with the salt stored in the recovery envelope.
    EXPECT_EQ(hex(crypto.derive(master.view(), "record-key", {"item", s("record"), 2}).view()), s("derive_no_salt"));
    const Bytes salt = base64Decode(v["recovery_envelope"]["salt"].get<std::string>());
    EXPECT_EQ(hex(crypto.derive(master.view(), "recovery", {s("user")}, salt).view()), s("derive_salt"));

    EXPECT_EQ(crypto.open(v["envelope"], listKey.view(), "item", {s("record"), s("list"), 1}).text(),
              R"({"name":"Milk"})");
    EXPECT_EQ(crypto.publicKeys(master.view(), s("user")), v["public_keys"]);
    EXPECT_EQ(crypto.fingerprint(s("user"), v["public_keys"]), s("fingerprint"));

    // EXPECT_TRUE with == reports a mismatch without printing either key.
    EXPECT_TRUE(crypto.openShare(v["share"], otherMaster.view(), s("user"), s("other"), s("list"), "editor", 3,
                                 v["public_keys"])
                == listKey);
    // The forged share must fail, and errorOf must give Share context for that failure.
    EXPECT_EQ(errorOf([&] {
        crypto.openShare(v["forged_share"], otherMaster.view(), s("user"), s("other"), s("list"), "editor", 3,
                         v["public_keys"]);
    }), "Share context") << "a share made for another list opened";

    // Converts the vector's hex entropy into bytes, two digits at a time.
    const Bytes entropy = [&] {
        Bytes out;
        const std::string h = s("entropy");
        for (std::size_t i = 0; i < h.size(); i += 2)
            out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
        return out;
    }();
    EXPECT_EQ(bip39::mnemonicFromEntropy(entropy).text(), s("words"));
    // The words together with the other side's envelope must recover the very master key given in
    // the vectors.
    EXPECT_TRUE(crypto.recover(s("words"), v["recovery_envelope"], s("user")) == master);

    // Decoding and then re-encoding must give back the same pairing code text, and the challenge
    // and key derived from its parts must match the vectors.
    const PairingParts parts = decodePairingCode(QString::fromStdString(s("pairing_code")));
    EXPECT_EQ(parts.userId, s("user"));
    EXPECT_EQ(parts.requestId, s("request"));
    EXPECT_EQ(parts.deviceId, s("device"));
    EXPECT_EQ(parts.secret.text(), s("pairing_secret"));
    EXPECT_EQ(pairingCode(parts), s("pairing_code"));
    EXPECT_EQ(pairingChallenge(parts), s("pairing_challenge"));
    EXPECT_EQ(hex(pairingKey(crypto, parts).view()), s("pairing_key"));
}

TEST_F(CryptoInterop, OurValuesOpenAndMatchThere)
{
    const SecretBytes master = key("master");
    const SecretBytes otherMaster = key("other_master");
    // Fresh random keys and words mean each run hands the checker values it has never seen.
    const SecretBytes listKey = crypto.randomKey();
    const SecretBytes words = crypto.recoveryWords();
    const SecretBytes secret = crypto.randomKey();
    // The pairing secret is the base64 text of random bytes, held as secret bytes.
    const PairingParts parts{s("user"), s("request"), s("device"), SecretBytes::copyOf(base64Encode(secret.view()))};

    // Everything the checker needs goes into one JSON file: the inputs it shares with the vectors
    // plus every value made here.
    Json made = Json::object();
    made["master"] = s("master");
    made["other_master"] = s("other_master");
    made["user"] = s("user");
    made["other"] = s("other");
    made["list"] = s("list");
    made["record"] = s("record");
    made["list_key"] = base64Encode(listKey.view());
    made["public_keys"] = crypto.publicKeys(master.view(), s("user"));
    made["fingerprint"] = crypto.fingerprint(s("user"), made["public_keys"]);
    // The plaintext includes non-ASCII text, so both sides must agree on its UTF-8 bytes.
    made["plaintext"] = "Brot ✓";
    made["envelope"] = crypto.seal(asBytes("Brot ✓"), listKey.view(), "item", {s("record"), s("list"), 1});
    // The share uses a different role and number from the vectors' share, so the checker cannot
    // pass by reusing the vectors' context.
    made["share"] = crypto.share(listKey.view(), master.view(), s("user"), s("other"), s("list"), "viewer", 2,
                                 crypto.publicKeys(otherMaster.view(), s("other")));
    made["words"] = std::string(words.text());
    made["recovery_envelope"] = crypto.recoveryEnvelope(words.text(), master.view(), s("user"));
    made["pairing"] = {{"request", s("request")}, {"device", s("device")}, {"secret", std::string(parts.secret.text())}};
    made["pairing_code"] = pairingCode(parts);
    made["pairing_challenge"] = pairingChallenge(parts);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ours.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(made.dump()));
    file.close();

    // Runs check_ours.py from the interop directory on the written file, waiting up to 60000 ms.
    // Its merged output is printed when the exit code is not zero.
    QProcess python;
    python.setWorkingDirectory(QStringLiteral(PEMBERWICK_INTEROP_DIR));
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("check_ours.py"), path});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAll().toStdString();
}
