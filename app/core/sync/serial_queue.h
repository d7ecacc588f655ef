#pragma once

#include "core/common/errors.h"

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <vector>

namespace pw {

// Runs tasks strictly one after another: each starts when every task queued before it has completed, whether it
// succeeded or failed. After `close`, a task whose turn comes fails with StateError "closed" without running.
class SerialQueue {
public:
    template <typename Work>
    auto run(Work work) -> decltype(work())
    {
        // The frame keeps the shared state, so a task may still finish after the queue object is gone.
        const auto state = state_;
        auto previous = state->tail;
        auto mine = std::make_shared<Gate>();
        state->tail = mine;
        GateAwaiter turn{std::move(previous)};
        co_await turn;
        const OpenOnExit opener{mine};
        if (state->closed)
            throw StateError("closed");
        co_return co_await work();
    }

    void close() { state_->closed = true; }
    bool closed() const { return state_->closed; }
    // Completes when every task queued so far has completed.
    QCoro::Task<> drained();

private:
    struct Gate {
        bool open = false;
        std::vector<std::coroutine_handle<>> waiters;
        void release();
    };
    struct GateAwaiter {
        std::shared_ptr<Gate> gate;
        bool await_ready() const noexcept { return !gate || gate->open; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    struct OpenOnExit {
        std::shared_ptr<Gate> gate;
        ~OpenOnExit() { gate->release(); }
    };

    struct State {
        std::shared_ptr<Gate> tail;
        bool closed = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace pw
