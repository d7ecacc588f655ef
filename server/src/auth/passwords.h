#pragma once

#include <string>
#include <string_view>

namespace pws {

// Argon2id in libsodium's string form (t=2, 19 MiB). Slow on purpose: call from worker threads only.
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);

} // namespace pws
