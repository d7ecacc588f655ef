#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace pw {

// Something coroutines wait for until it is finished. Waiters resume from the event loop, not inside `finish`, so
// long chains of them never nest stacks.
class Completion {
public:
    bool finished() const { return finished_; }
    void finish();

    // Waits for `completion`; none counts as finished. Shared, so the waiters keep it.
    struct Awaiter {
        std::shared_ptr<Completion> completion;
        bool await_ready() const noexcept { return !completion || completion->finished_; }
        void await_suspend(std::coroutine_handle<> waiter) { completion->waiters_.push_back(waiter); }
        void await_resume() const noexcept {}
    };

private:
    bool finished_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace pw
