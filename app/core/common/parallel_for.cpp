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
    const std::size_t helpers = std::min(cores, (count + chunk - 1) / chunk) - 1;
    if (count < serialBelow || helpers == 0) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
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
        std::vector<std::jthread> threads;
        for (std::size_t helper = 0; helper < helpers; ++helper)
            threads.emplace_back(work);
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace pw
