/*
 * Tests that startTask runs a coroutine without anyone awaiting it. An exception thrown after the
 * coroutine's first suspension must reach the given handler, and a coroutine that completes
 * normally must leave the failure unset.
 */
#include "core/common/errors.h"
#include "core/common/start_task.h"

#include <QCoreApplication>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace pw {
namespace {

using namespace std::chrono_literals;

// Fails (or not) only after a suspension, when nobody is left to await it.
QCoro::Task<> laterTask(bool fail, bool* finished)
{
    // The sleep makes the coroutine suspend, so startTask returns before finished is set, which
    // the first check relies on.
    co_await QCoro::sleepFor(1ms);
    *finished = true;
    if (fail)
        throw Error("later_failure");
}

TEST(StartTask, HandsAFailureAfterASuspensionToItsHandlerAndNothingElse)
{
    for (const bool fail : {true, false}) {
        bool finished = false;
        std::optional<std::string> failure;
        // The handler records only pw::Error codes; the test expects it to see exactly the error
        // thrown in laterTask.
        startTask(laterTask(fail, &finished), [&failure](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Error& e) {
                failure = e.code();
            }
        });
        EXPECT_FALSE(finished);
        // Runs the event loop until the timer resumes the coroutine. WaitForMoreEvents blocks
        // instead of spinning.
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(failure, fail ? std::optional<std::string>("later_failure") : std::nullopt) << fail;
    }
}

} // namespace
} // namespace pw
