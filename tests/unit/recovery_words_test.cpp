/*
 * Checks the recovery phrase and the envelope that seals the master key with it. Phrases are 24
 * words with single blanks between them. Every envelope of the same phrase has its own salt, n and
 * c. Recovery is bound to the user id, accepts variants in case and whitespace, and rejects a
 * malformed phrase with one message. split() and join() rebuild a phrase with other separators,
 * and the last test checks the word encoding against fixed entropy and back.
 */
#include "core/common/errors.h"
#include "core/security/bip39.h"
#include "core/security/vault_crypto.h"
#include "support/error_code.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace pw;
using pw::test::errorOf;

namespace {

// Splits at whitespace the stream recognises, so runs of blanks give no empty words.
std::vector<std::string> split(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The separator goes only between words, e.g. {a, b} joined with ", " gives "a, b".
std::string join(const std::vector<std::string>& words, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i ? separator : "") + words[i];
    return out;
}

class RecoveryWords : public ::testing::Test {
protected:
    VaultCrypto crypto;
    SecretBytes master = crypto.randomKey();
    // Each test gets fresh words and a fresh master key.
    SecretBytes words = crypto.recoveryWords();
    const std::string user = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
};

} // namespace

TEST_F(RecoveryWords, AreTwentyFourListWordsWithSingleBlanks)
{
    const auto list = split(words.text());
    EXPECT_EQ(list.size(), 24u);
    // Rejoining with single spaces gives back the same text, so there are no doubled, leading or
    // trailing blanks.
    EXPECT_EQ(join(list, " "), words.text());
    // A second call yields a different phrase.
    EXPECT_FALSE(crypto.recoveryWords() == words);
}

TEST_F(RecoveryWords, EnvelopesOfTheSameWordsDifferEntirelyAndBothRecover)
{
    const Json a = crypto.recoveryEnvelope(words.text(), master.view(), user);
    const Json b = crypto.recoveryEnvelope(words.text(), master.view(), user);
    // Only the length of the salt text is fixed; a second envelope of the same words and key
    // differs in salt, n and c.
    EXPECT_EQ(a["salt"].get<std::string>().size(), 44u);
    EXPECT_NE(a["salt"], b["salt"]);
    EXPECT_NE(a["n"], b["n"]);
    EXPECT_NE(a["c"], b["c"]);
    EXPECT_TRUE(crypto.recover(words.text(), a, user) == master);
    EXPECT_TRUE(crypto.recover(words.text(), b, user) == master);
    // The user id is part of what the envelope is bound to, so another id fails authentication
    // rather than the word check.
    EXPECT_THROW(crypto.recover(words.text(), a, "another-user"), CipherAuthError);
}

TEST_F(RecoveryWords, RecoverAcceptsCaseAndWhiteSpaceVariants)
{
    const Json envelope = crypto.recoveryEnvelope(words.text(), master.view(), user);
    const auto list = split(words.text());
    std::string upper(words.text());
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper case, surrounding blanks and a newline, tabs, CRLF with spaces, and Unicode spaces
    // each recover the same key.
    for (const std::string& variant : {"  " + upper + " \n", join(list, "\t"), join(list, " \r\n  "),
                                       "\xC2\xA0" + join(list, "\xE3\x80\x80") /* no-break and ideographic space */})
        EXPECT_TRUE(crypto.recover(variant, envelope, user) == master) << variant;
}

TEST_F(RecoveryWords, WrongCountChecksumOrWordFailsAsExpectedWords)
{
    const Json envelope = crypto.recoveryEnvelope(words.text(), master.view(), user);
    auto list = split(words.text());
    auto fewer = list;
    fewer.pop_back();
    auto more = list;
    more.push_back(list[0]);
    // A fixed phrase: with random words the changed last word would keep a valid checksum one time in 256.
    auto checksum = split("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                          "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                          "abandon zoo");
    auto unknown = list;
    // A word that is not on the list.
    unknown[5] = "pemberwick";
    auto accented = list;
    // An accented form of a list word counts as unknown.
    accented[0] = "abandoné";
    // Too few words, too many, a bad checksum, an unknown word or an accented one all give the
    // same error, as does an empty phrase.
    for (const auto& bad : {fewer, more, checksum, unknown, accented})
        EXPECT_EQ(errorOf([&] { crypto.recover(join(bad, " "), envelope, user); }), "Expected 24 BIP39 words");
    EXPECT_EQ(errorOf([&] { crypto.recover("", envelope, user); }), "Expected 24 BIP39 words");

    const SecretBytes otherWords = crypto.recoveryWords();
    // A valid phrase other than the sealed one passes the word check and fails as CipherAuthError.
    EXPECT_THROW(crypto.recover(otherWords.text(), envelope, user), CipherAuthError);
}

TEST(Bip39, KnownVectorsRoundTrip)
{
    // From the published BIP-39 English test vectors.
    const pw::Bytes zeros(32, 0);
    // 32 bytes of entropy give 24 words, the last of which carries the checksum;
    // entropyFromMnemonic turns the phrase back into the same bytes.
    EXPECT_EQ(bip39::mnemonicFromEntropy(zeros).text(),
              "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
              "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art");
    const pw::Bytes ones(32, 0xff);
    const std::string zoo = "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo "
                            "zoo vote";
    EXPECT_EQ(bip39::mnemonicFromEntropy(ones).text(), zoo);
    const SecretBytes back = bip39::entropyFromMnemonic(zoo);
    EXPECT_EQ(pw::Bytes(back.data(), back.data() + back.size()), ones);
}
