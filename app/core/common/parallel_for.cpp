#include "core/common/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pw {

namespace {

constexpr std::size_t chunk = 16; // calls taken at a time: few enough to share the work evenly

} // namespace

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body, std::size_t serialBelow)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t chunks = (count + chunk - 1) / chunk;
    const std::size_t threads = count < serialBelow ? 1 : std::max<std::size_t>(1, std::min(cores, chunks));
    std::atomic<std::size_t> next = 0;
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        for (std::size_t start = next.fetch_add(chunk); start < count; start = next.fetch_add(chunk)) {
            for (std::size_t i = start; i < std::min(start + chunk, count); ++i) {
                try {
                    body(i);
                } catch (...) {
                    const std::lock_guard lock(failureLock);
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        }
    };
    {
        // Threads of their own, ended before this returns: what libraries keep per thread goes with them.
        std::vector<std::jthread> helpers;
        for (std::size_t helper = 1; helper < threads; ++helper)
            helpers.emplace_back(work);
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace pw
