/*
 * Tests the Base64 helpers against standard vectors. It covers standard and URL-safe encoding with
 * and without padding, strict decoding that accepts only padded standard-alphabet text, lenient
 * decoding that takes either alphabet and optional padding, and decoding straight into secret
 * storage.
 */
#include "core/common/base64.h"
#include "core/common/errors.h"

#include <gtest/gtest.h>

using namespace pw;

namespace {
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
} // namespace

TEST(Base64, EncodesRfc4648VectorsInBothAlphabets)
{
    EXPECT_EQ(base64Encode(bytesOf("")), "");
    EXPECT_EQ(base64Encode(bytesOf("f")), "Zg==");
    EXPECT_EQ(base64Encode(bytesOf("fo")), "Zm8=");
    EXPECT_EQ(base64Encode(bytesOf("foobar")), "Zm9vYmFy");
    const Bytes high{0xfb, 0xff, 0xbf};
    EXPECT_EQ(base64Encode(high), "+/+/");
    EXPECT_EQ(base64UrlEncode(high), "-_-_");
    // The URL-safe encoder keeps its padding; only the Unpadded variant drops it.
    EXPECT_EQ(base64UrlEncode(bytesOf("f")), "Zg==");
    EXPECT_EQ(base64UrlEncodeUnpadded(bytesOf("f")), "Zg");
}

TEST(Base64, StrictDecodingRefusesOtherAlphabetMissingPaddingAndGarbage)
{
    EXPECT_EQ(base64Decode("Zm8="), bytesOf("fo"));
    // Each bad input breaks one rule: missing padding, URL-safe characters, text after padding, a
    // space, a lone character before padding, leftover bits that are not zero, and characters
    // outside both alphabets.
    for (const char* bad : {"Zm8", "-_-_", "Zm8=x", "Zm 8=", "Z===", "Zm9=", "****"})
        EXPECT_THROW(base64Decode(bad), FormatError) << bad;
}

TEST(Base64, LenientDecodingAcceptsBothAlphabetsWithOrWithoutPadding)
{
    const Bytes high{0xfb, 0xff, 0xbf, 0x66};
    // The last input mixes both alphabets and has only one padding character, and it still
    // decodes.
    for (const char* text : {"+/+/Zg==", "-_-_Zg==", "-_-_Zg", "+/+/Zg", "-_+/Zg="})
        EXPECT_EQ(base64DecodeLenient(text), high) << text;
    // Even lenient decoding refuses a single character, which cannot hold a byte. It also refuses
    // excess padding, text after padding and foreign characters.
    for (const char* bad : {"Z", "Zg===", "Zg=a", "Z*g="})
        EXPECT_THROW(base64DecodeLenient(bad), FormatError) << bad;
}

TEST(Base64, SecretDecodingKeepsOnlyTheDecodedBytes)
{
    const SecretBytes secret = base64DecodeSecret("AAECAw==");
    ASSERT_EQ(secret.size(), 4u);
    EXPECT_EQ(secret.data()[3], 3);
}
