#pragma once

#include "core/common/bytes.h"
#include "core/security/secret_bytes.h"

#include <string>
#include <string_view>

namespace pw {

// RFC 4648 with "=" padding.
std::string base64Encode(ByteView bytes);
std::string base64UrlEncode(ByteView bytes);
std::string base64UrlEncodeUnpadded(ByteView bytes);
// For key material: the text never lives outside a secret buffer.
SecretBytes base64EncodeSecret(ByteView bytes);

// Strict: standard alphabet, padding required. Fails with FormatError "Invalid Base64".
Bytes base64Decode(std::string_view text);
SecretBytes base64DecodeSecret(std::string_view text);

// Accepts the standard and the URL-safe alphabet, with or without padding.
Bytes base64DecodeLenient(std::string_view text);

} // namespace pw
