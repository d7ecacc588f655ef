/*
 * Signs and verifies compact HS256 tokens. sign writes a fixed header and the claims as unpadded
 * Base64url JSON joined by a dot, then appends an HMAC-SHA256 of those two parts. verify demands
 * exactly three parts, checks the header's algorithm, rebuilds the signature text and compares it
 * in constant time before it decodes the claims. loadOrCreateSecret supplies the key: either the
 * existing file's text, or a new random one written once with exclusive creation.
 */
#include "auth/jwt.h"

#include "core/common/base64.h"
#include "core/common/errors.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <stdexcept>

namespace pws {

namespace {

std::string unpadded(pw::ByteView bytes) { return pw::base64UrlEncodeUnpadded(bytes); }

// HMAC-SHA256 always yields 32 bytes, so the fixed array holds the whole tag and `length` is not
// read.
std::array<unsigned char, 32> mac(const pw::SecretBytes& secret, std::string_view data)
{
    std::array<unsigned char, 32> out{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), &length);
    return out;
}

// Any decoding or parsing error, and any JSON that is not an object, gives nothing instead of an
// exception, so verify treats every malformed part alike.
std::optional<pw::Json> decodePart(std::string_view part)
{
    try {
        const pw::Bytes bytes = pw::base64DecodeLenient(part);
        pw::Json value = pw::parseJson(pw::asText(bytes));
        if (value.is_object())
            return value;
    } catch (const pw::Error&) {
    }
    return std::nullopt;
}

} // namespace

Jwt::Jwt(pw::SecretBytes secret) : secret_(std::move(secret))
{
    if (secret_.size() < 32)
        throw std::invalid_argument("the JWT secret must have at least 32 bytes");
}

std::string Jwt::sign(const pw::Json& claims) const
{
    // Built once; the header never changes, so every token from this server starts with the same
    // text.
    static const std::string header = unpadded(pw::asBytes(R"({"alg":"HS256","typ":"JWT"})"));
    const std::string body = header + "." + unpadded(pw::asBytes(pw::compactJson(claims)));
    const auto signature = mac(secret_, body);
    return body + "." + unpadded(signature);
}

std::optional<pw::Json> Jwt::verify(std::string_view token) const
{
    // The size cap bounds the decoding and hashing work one token can cost.
    if (token.size() > 8192)
        return std::nullopt;
    const auto first = token.find('.');
    // With no first dot, npos + 1 would wrap to 0 and search from the start again; passing npos
    // keeps `second` at npos.
    const auto second = token.find('.', first == std::string_view::npos ? first : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos
        || token.find('.', second + 1) != std::string_view::npos)
        return std::nullopt;
    const auto header = decodePart(token.substr(0, first));
    // Compared as a JSON value: a number or a list under "alg" is simply not HS256.
    if (!header || header->value("alg", pw::Json()) != "HS256")
        return std::nullopt;
    // The signature text must be exactly the one this server writes: decoding first would let other spellings of
    // the same bytes (the other Base64 alphabet, padding) pass.
    const std::string expected = unpadded(mac(secret_, token.substr(0, second)));
    const std::string_view signature = token.substr(second + 1);
    // sodium_memcmp takes the same time wherever the bytes differ. The length check before it
    // keeps the comparison inside both buffers.
    if (signature.size() != expected.size() || sodium_memcmp(signature.data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    // The claims are decoded only after the signature matched.
    return decodePart(token.substr(first + 1, second - first - 1));
}

pw::SecretBytes loadOrCreateSecret(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Trailing line ends are stripped, so a file saved with a final newline gives the same key
        // as one without.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        pw::SecretBytes secret = pw::SecretBytes::copyOf(text);
        sodium_memzero(text.data(), text.size());
        return secret;
    }
    // 48 random bytes become 64 Base64 characters. The secret returned is that text, the same
    // bytes a later start reads back from the file, so tokens stay valid across restarts.
    const pw::SecretBytes raw = pw::SecretBytes::random(48);
    const std::string encoded = pw::base64Encode(raw.view());
    // O_EXCL fails if the file appeared in the meantime, instead of overwriting a key already in
    // use. Mode 0600 grants access to the owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::write(fd, encoded.data(), encoded.size()) != static_cast<ssize_t>(encoded.size())) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot create the JWT secret file " + path);
    }
    ::close(fd);
    return pw::SecretBytes::copyOf(encoded);
}

} // namespace pws
