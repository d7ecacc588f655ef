/*
 * Reads a whole number within a range from any numeric JSON kind, refusing each case whose
 * conversion to int64 would be undefined or wrapped.
 */
#include "core/common/json_integer.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace pw {

std::optional<std::int64_t> integerIn(const Json& value, std::int64_t lo, std::int64_t hi)
{
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto unsignedNumber = value.get<std::uint64_t>();
        // An unsigned value above INT64_MAX would wrap when cast, so it is refused here.
        if (unsignedNumber > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        number = static_cast<std::int64_t>(unsignedNumber);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        // 2^63 itself is out of range; every double below it converts exactly.
        constexpr double bound = 9223372036854775808.0;
        const double real = value.get<double>();
        // NaN fails both comparisons and is refused by the negation. For example, 3600.0 gives
        // 3600, 1.5 fails the trunc test, and -2^63 is accepted because it is exactly
        // representable.
        if (!(real >= -bound && real < bound) || real != std::trunc(real))
            return std::nullopt;
        number = static_cast<std::int64_t>(real);
    } else {
        return std::nullopt;
    }
    if (number < lo || number > hi)
        return std::nullopt;
    return number;
}

} // namespace pw
