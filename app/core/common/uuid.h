#pragma once

#include <string>
#include <string_view>

namespace pw {

// A random version-4 UUID in canonical lower-case form.
std::string newUuid();

// The nil UUID, the all-"f" UUID, or 8-4-4-4-12 hexadecimal digits (either case) of version 0 to 8 and the RFC
// variant.
bool isValidUuid(std::string_view text);

} // namespace pw
