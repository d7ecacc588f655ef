#pragma once

#include <array>
#include <string_view>

namespace pw::bip39 {

// The English list, sorted, generated at build time from the checked system copy.
extern const std::array<std::string_view, 2048> englishWords;

} // namespace pw::bip39
