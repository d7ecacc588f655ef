#pragma once

#include "core/common/json.h"

#include <QString>

#include <optional>

namespace pw {

// The quantity typed into the entry editor: trimmed, "," read as ".". Empty: null (no quantity). Whole numbers
// (an optional sign and digits, or "0x" and hexadecimal digits) as integers, others (digits with at most one point,
// an optional exponent) as fractions. None when it is not a finite number greater than 0.
std::optional<Json> parseQuantity(const QString& text);

} // namespace pw
