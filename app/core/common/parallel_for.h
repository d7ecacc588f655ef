#pragma once

#include <cstddef>
#include <functional>

namespace pw {

// Calls body(i) for every i in [0, count) on every core, in no particular order; each call may write only what
// belongs to its i. Fewer than `serialBelow` calls run on the calling thread alone, as waking threads would cost
// more than they save. The first exception a call throws is thrown again once every call ended.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body, std::size_t serialBelow);

} // namespace pw
