/*
 * Makes PKCE verifiers and their S256 challenges. 48 random bytes encode to exactly 64 Base64
 * characters (48 / 3 × 4), so no padding arises; the plain intermediate text is wiped once copied
 * into a secret buffer.
 */
#include "core/backend/pkce.h"

#include "core/common/base64.h"

#include <openssl/sha.h>
#include <sodium.h>

#include <array>

namespace pw {

SecretBytes newCodeVerifier()
{
    const SecretBytes entropy = SecretBytes::random(48);
    std::string text = base64UrlEncodeUnpadded(entropy.view());
    SecretBytes verifier = SecretBytes::copyOf(text);
    sodium_memzero(text.data(), text.size());
    return verifier;
}

std::string codeChallenge(std::string_view verifier)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64UrlEncodeUnpadded(digest);
}

} // namespace pw
