#pragma once

#include "core/common/completion.h"
#include "core/common/errors.h"

#include <QCoroTask>

#include <memory>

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
        auto mine = std::make_shared<Completion>();
        state->tail = mine;
        Completion::Awaiter turn{std::move(previous)};
        co_await turn;
        const FinishOnExit finisher{mine};
        if (state->closed)
            throw StateError("closed");
        co_return co_await work();
    }

    void close() { state_->closed = true; }
    bool closed() const { return state_->closed; }
    // Completes when every task queued so far has completed.
    QCoro::Task<> drained();

private:
    struct FinishOnExit {
        std::shared_ptr<Completion> completion;
        ~FinishOnExit() { completion->finish(); }
    };

    struct State {
        std::shared_ptr<Completion> tail;
        bool closed = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace pw
