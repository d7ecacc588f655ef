#pragma once

#include "core/security/secret_bytes.h"

#include <string>
#include <string_view>

namespace pw {

// A new PKCE code verifier: 64 characters of the URL-safe Base64 alphabet (within the 43–128 unreserved
// characters the proof-key flow allows).
SecretBytes newCodeVerifier();

// The S256 challenge of a verifier: URL-safe Base64 without padding of its SHA-256 digest.
std::string codeChallenge(std::string_view verifier);

} // namespace pw
