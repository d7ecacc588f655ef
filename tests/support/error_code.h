#pragma once

#include "core/common/errors.h"

#include <functional>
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

} // namespace pw::test
