/*
 * Tests the auto-lock: the preference value is read and clamped, a period sets a deadline on an
 * injected fake clock and arms a timer with it, and a change of application state emits either
 * lockDue or resumed. The fake clock lets the tests move time without the timer firing, which
 * shows that due() reads the clock.
 */
#include "main/auto_lock.h"
#include "support/fake_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::FakeClock;

// A missing key, a string, a fraction and a negative number all give 0. 10,000,000,000 is clamped
// to 2,147,483 seconds, because a timer's millisecond interval must fit an int: 2,147,483,647 ms /
// 1000 = 2,147,483 s.
TEST(AutoLock, ThePreferenceCountsInWholeSecondsUpToWhatATimerCanWait)
{
    struct Case {
        Json preferences;
        int seconds;
    };
    const Case cases[] = {
        { Json::object(), 0 },
        { Json { { "auto_lock", 60 } }, 60 },
        { Json { { "auto_lock", "60" } }, 0 },
        { Json { { "auto_lock", 2.5 } }, 0 },
        { Json { { "auto_lock", -5 } }, 0 },
        { Json { { "auto_lock", 10'000'000'000LL } }, 2'147'483 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(autoLockSeconds(c.preferences), c.seconds) << c.preferences.dump();
}

TEST(AutoLock, APeriodSetsTheDeadlineOnTheClockAndTheTimerAndZeroClearsBoth)
{
    FakeClock clock;
    AutoLock autoLock(clock);
    // restart(60) puts the deadline 60 s after the clock's now and arms the timer for 60,000 ms.
    autoLock.restart(60);
    EXPECT_EQ(autoLock.deadline(), clock.now().addSecs(60));
    EXPECT_TRUE(autoLock.timer().isActive());
    EXPECT_EQ(autoLock.timer().interval(), 60000);
    EXPECT_EQ(autoLock.seconds(), 60);

    // At 59 s the lock is not due; at exactly 60 s it is, so the deadline itself counts as due.
    clock.advance(59);
    EXPECT_FALSE(autoLock.due());
    clock.advance(1);
    EXPECT_TRUE(autoLock.due()) << "the clock decides, whether the timer has fired or not";

    // A restart measures a new period from the clock's current time, so the lock is no longer due.
    autoLock.restart(60);
    EXPECT_FALSE(autoLock.due()) << "a new period";
    // stop() clears the deadline and the timer, and nothing is due afterwards.
    autoLock.stop();
    EXPECT_FALSE(autoLock.deadline().has_value());
    EXPECT_FALSE(autoLock.timer().isActive());
    EXPECT_FALSE(autoLock.due());
}

TEST(AutoLock, BecomingActiveAfterTheDeadlineLocksAndBeforeItResumes)
{
    struct Case {
        const char* name;
        int period;
        int passed;
        Qt::ApplicationState state;
        int locks;
        int resumes;
    };
    // Becoming active at or after the deadline locks; before it, the app resumes. A period of 0
    // sets no deadline and so resumes. Going inactive or hidden emits neither signal.
    const Case cases[] = {
        { "before the deadline", 300, 299, Qt::ApplicationActive, 0, 1 },
        { "at the deadline", 300, 300, Qt::ApplicationActive, 1, 0 },
        { "long after it, the timer asleep", 300, 86400, Qt::ApplicationActive, 1, 0 },
        { "nothing to lock", 0, 86400, Qt::ApplicationActive, 0, 1 },
        { "going inactive", 300, 300, Qt::ApplicationInactive, 0, 0 },
        { "going hidden", 300, 300, Qt::ApplicationHidden, 0, 0 },
    };
    for (const Case& c : cases) {
        FakeClock clock;
        AutoLock autoLock(clock);
        // The spies count each signal separately, so each case checks that exactly one of them
        // fired, or neither.
        QSignalSpy locks(&autoLock, &AutoLock::lockDue);
        QSignalSpy resumes(&autoLock, &AutoLock::resumed);
        autoLock.restart(c.period);
        clock.advance(c.passed);
        autoLock.applicationStateChanged(c.state);
        EXPECT_EQ(locks.count(), c.locks) << c.name;
        EXPECT_EQ(resumes.count(), c.resumes) << c.name;
    }
}
