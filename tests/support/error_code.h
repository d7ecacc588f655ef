#pragma once

#include "core/common/errors.h"

#include <functional>
#include <optional>
#include <string>

namespace pw::test {

// The code of the pw::Error that `f` throws, or "none".
inline std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.code();
    }
    return "none";
}

// What `f` throws as an E, or nothing when it throws nothing: for errors whose other fields matter too.
template <typename E> std::optional<E> thrownBy(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace pw::test
