#pragma once

#include "core/common/json.h"
#include "core/security/secret_bytes.h"

#include <optional>
#include <string>

namespace pws {

// HS256 tokens signed with the server's secret. Only that algorithm is accepted; "none" and every other header
// fail verification.
class Jwt {
public:
    explicit Jwt(pw::SecretBytes secret);

    std::string sign(const pw::Json& claims) const;
    // The claims of a well-formed token with a valid signature; none otherwise. Expiry is the caller's check.
    std::optional<pw::Json> verify(std::string_view token) const;

private:
    pw::SecretBytes secret_;
};

// Reads the secret from `path`, creating it (random, mode 0600) when it does not exist.
pw::SecretBytes loadOrCreateSecret(const std::string& path);

} // namespace pws
