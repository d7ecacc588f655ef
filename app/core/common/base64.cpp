/*
 * Encodes and decodes Base64 through libsodium. There are padded standard, padded URL-safe and
 * unpadded URL-safe encoders. The strict decoder requires the whole text to be consumed. The
 * lenient decoder rewrites its input into the padded standard form and then decodes it strictly.
 * The secret variants do the same work inside SecretBytes buffers.
 */
#include "core/common/base64.h"

#include "core/common/errors.h"

#include <sodium.h>

namespace pw {

namespace {

std::string encode(ByteView bytes, int variant)
{
    // The encoded length that libsodium reports includes room for a terminating NUL, which is
    // dropped below.
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
    out.pop_back(); // the terminating NUL that libsodium writes
    return out;
}

std::size_t decodeInto(std::string_view text, std::span<std::uint8_t> out, int variant)
{
    std::size_t length = 0;
    const char* end = nullptr;
    // libsodium stops at the first character it cannot use. Requiring `end` to reach the end of
    // the text turns trailing or stray characters into a failure instead of a shorter result.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end, variant) != 0
        || end != text.data() + text.size())
        throw FormatError("Invalid Base64");
    return length;
}

// Gives an upper bound on the decoded size, since 4 characters carry at most 3 bytes. The extra 3
// covers a trailing partial group; for example, 8 characters get 9 bytes of room.
std::size_t maxDecodedSize(std::string_view text) { return text.size() / 4 * 3 + 3; }

} // namespace

std::string base64Encode(ByteView bytes) { return encode(bytes, sodium_base64_VARIANT_ORIGINAL); }

std::string base64UrlEncode(ByteView bytes) { return encode(bytes, sodium_base64_VARIANT_URLSAFE); }

std::string base64UrlEncodeUnpadded(ByteView bytes) { return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING); }

SecretBytes base64EncodeSecret(ByteView bytes)
{
    SecretBytes out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(reinterpret_cast<char*>(out.data()), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // Drops the NUL that the encoded length counted.
    out.shrink(out.size() - 1);
    return out;
}

Bytes base64Decode(std::string_view text)
{
    Bytes out(maxDecodedSize(text));
    // Shrinks the buffer from the upper bound to the number of bytes actually decoded.
    out.resize(decodeInto(text, out, sodium_base64_VARIANT_ORIGINAL));
    return out;
}

SecretBytes base64DecodeSecret(std::string_view text)
{
    SecretBytes out(maxDecodedSize(text));
    out.shrink(decodeInto(text, out.span(), sodium_base64_VARIANT_ORIGINAL));
    return out;
}

Bytes base64DecodeLenient(std::string_view text)
{
    std::string normal(text);
    for (char& c : normal) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    // Strips at most two trailing "=". Any "=" still present after this is misplaced, so the text
    // is refused.
    for (int i = 0; i < 2 && !normal.empty() && normal.back() == '='; ++i)
        normal.pop_back();
    // A length of 1 mod 4 cannot be valid, because a lone last character carries only 6 bits.
    if (normal.size() % 4 == 1 || normal.find('=') != std::string::npos)
        throw FormatError("Invalid Base64");
    // Pads to a multiple of 4. For example, "QUI" (length 3) gets (4 - 3) % 4 = 1 "=" and becomes
    // "QUI=". A length of 4 gets none.
    normal.append((4 - normal.size() % 4) % 4, '=');
    return base64Decode(normal);
}

} // namespace pw
