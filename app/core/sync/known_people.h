#pragma once

#include "core/common/json.h"
#include "core/sync/list_keys.h"

#include <string>

namespace pw {

// Whether two public-keys objects hold the same "exchange" and "signing" keys.
bool sameKeys(const Json& a, const Json& b);

// What a person's safety code needs before sharing with them: nothing when the user verified exactly these keys
// before (their trust record), a comparison when the person is new, and a comparison with a warning when the keys
// the server reports differ from the verified ones.
enum class Verification { needed, done, keysChanged };
Verification verificationOf(const TrustedKeys& trusted, const std::string& userId, const Json& keys);

} // namespace pw
