/*
 * Wraps libsodium's Argon2id string hashing with fixed costs. The hash string records its own
 * parameters, so verification also accepts hashes made with other settings.
 */
#include "auth/passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace pws {

namespace {
constexpr unsigned long long opsLimit = 2;
constexpr std::size_t memLimit = 19 * 1024 * 1024;
} // namespace

std::string hashPassword(std::string_view password)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), opsLimit, memLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // The output is NUL-terminated inside STRBYTES, so the string ends at the terminator.
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace pws
