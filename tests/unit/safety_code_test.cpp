/*
 * Tests the safety-code helpers: normalising a typed or scanned code, building the QR text, and
 * deciding whether a person's reported keys still match the ones stored when they were verified.
 * Normalising drops white space and lowers case but must rewrite nothing else, so a dash or a
 * letter o typed for a zero gives a different code.
 */
#include "core/account/safety_code.h"
#include "core/sync/known_people.h"

#include <gtest/gtest.h>

using namespace pw;

TEST(SafetyCode, NormalisingIgnoresCaseAndWhiteSpaceOnly)
{
    // A code with zeros in it, so that the "0 typed as o" case changes something.
    const QString shown = QStringLiteral("51de 0bb9 3088 fecf 0819 c8a0 34fc 1346 e0e4 bc5d 22b6 692e deff 4474 db58 c837");
    // QString(shown) makes a copy first, because remove changes the string in place and shown is
    // used again below.
    const QString digits = QString(shown).remove(u' ');
    const QString expected = normalizeSafetyCode(shown);
    EXPECT_EQ(expected, digits);
    EXPECT_EQ(expected.size(), 64);

    EXPECT_EQ(normalizeSafetyCode(shown.toUpper()), expected);
    // Tabs, newlines and spaces in any position must vanish, not just the single spaces of the
    // shown grouping.
    EXPECT_EQ(normalizeSafetyCode(QStringLiteral("\t") + digits.left(30) + QStringLiteral("\n ") + digits.mid(30)),
              expected);
    EXPECT_NE(normalizeSafetyCode(QString(shown).replace(u' ', u'-')), expected);
    EXPECT_NE(normalizeSafetyCode(QString(shown).replace(u'0', u'o')), expected);
    EXPECT_EQ(normalizeSafetyCode(QString()), QString());
    // Lower-casing also applies to letters outside ASCII: the umlaut letter becomes lower case and
    // the spaces go.
    EXPECT_EQ(normalizeSafetyCode(QStringLiteral("ÄB C")), QStringLiteral("äbc"));
}

TEST(SafetyCode, QrTextIsThePrefixAndSixtyFourDigits)
{
    const QString shown = QStringLiteral("51de 0bb9 3088 fecf 0819 c8a0 34fc 1346 e0e4 bc5d 22b6 692e deff 4474 db58 c837");
    EXPECT_EQ(safetyCodeQrText(shown),
              QStringLiteral("pemberwick:safety:51de0bb93088fecf0819c8a034fc1346e0e4bc5d22b6692edeff4474db58c837"));
    // 18 characters of prefix plus the 64 digits, with the spaces of the grouping removed.
    EXPECT_EQ(safetyCodeQrText(shown).size(), 18 + 64);
}

TEST(SafetyCode, APersonVerifiedOnceIsAskedAgainOnlyWhenTheirKeysChange)
{
    const Json keys = {{"exchange", "x1"}, {"signing", "s1"}};
    // The odd entry holds a string where key members are expected, so it stands for a malformed
    // trust record.
    const TrustedKeys trusted = {{"verified", keys}, {"odd", Json("not keys")}};
    struct Case {
        const char* name;
        std::string user;
        Json reported;
        Verification expected;
    };
    // Extra members and a different member order in the reported keys are not a change. A missing
    // report, or a new value for either key, is a change.
    const Case cases[] = {
        {"never verified", "stranger", keys, Verification::needed},
        {"the same keys", "verified", keys, Verification::done},
        {"the same keys with more members", "verified", {{"signing", "s1"}, {"exchange", "x1"}, {"extra", 1}},
         Verification::done},
        {"a new exchange key", "verified", {{"exchange", "x2"}, {"signing", "s1"}}, Verification::keysChanged},
        {"a new signing key", "verified", {{"exchange", "x1"}, {"signing", "s2"}}, Verification::keysChanged},
        {"no keys reported", "verified", Json(), Verification::keysChanged},
        {"a malformed trust record", "odd", keys, Verification::keysChanged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verificationOf(trusted, c.user, c.reported), c.expected) << c.name;
}
