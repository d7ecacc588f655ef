#pragma once

#include "core/security/secret_bytes.h"

#include <string_view>

namespace pw::bip39 {

// 32 bytes of entropy as 24 English words separated by single blanks.
SecretBytes mnemonicFromEntropy(ByteView entropy);

// The 32 bytes behind 24 lower-case words separated by single blanks; fails with FormatError
// "Expected 24 BIP39 words" when a word is unknown, the count is not 24 or the checksum is wrong.
SecretBytes entropyFromMnemonic(std::string_view words);

} // namespace pw::bip39
