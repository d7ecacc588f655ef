#pragma once

#include "core/common/json.h"

#include <cstdint>
#include <optional>

namespace pw {

// The whole number `value` holds when it lies in [lo, hi]: an integer, or a number without a fraction ("3600.0" of
// another writer). Nothing for other types, fractions and numbers out of range, whose conversion would be undefined.
std::optional<std::int64_t> integerIn(const Json& value, std::int64_t lo, std::int64_t hi);

} // namespace pw
