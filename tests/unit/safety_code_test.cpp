#include "features/auth/safety_code.h"

#include <gtest/gtest.h>

using namespace pw;

TEST(SafetyCode, NormalisingIgnoresCaseAndWhiteSpaceOnly)
{
    // A code with zeros in it, so that the "0 typed as o" case changes something.
    const QString shown = QStringLiteral("51de 0bb9 3088 fecf 0819 c8a0 34fc 1346 e0e4 bc5d 22b6 692e deff 4474 db58 c837");
    const QString digits = QString(shown).remove(u' ');
    const QString expected = normalizeSafetyCode(shown);
    EXPECT_EQ(expected, digits);
    EXPECT_EQ(expected.size(), 64);

    EXPECT_EQ(normalizeSafetyCode(shown.toUpper()), expected);
    EXPECT_EQ(normalizeSafetyCode(QStringLiteral("\t") + digits.left(30) + QStringLiteral("\n ") + digits.mid(30)),
              expected);
    EXPECT_NE(normalizeSafetyCode(QString(shown).replace(u' ', u'-')), expected);
    EXPECT_NE(normalizeSafetyCode(QString(shown).replace(u'0', u'o')), expected);
    EXPECT_EQ(normalizeSafetyCode(QString()), QString());
    EXPECT_EQ(normalizeSafetyCode(QStringLiteral("ÄB C")), QStringLiteral("äbc"));
}

TEST(SafetyCode, QrTextIsThePrefixAndSixtyFourDigits)
{
    const QString shown = QStringLiteral("51de 0bb9 3088 fecf 0819 c8a0 34fc 1346 e0e4 bc5d 22b6 692e deff 4474 db58 c837");
    EXPECT_EQ(safetyCodeQrText(shown),
              QStringLiteral("pemberwick:safety:51de0bb93088fecf0819c8a034fc1346e0e4bc5d22b6692edeff4474db58c837"));
    EXPECT_EQ(safetyCodeQrText(shown).size(), 18 + 64);
}
