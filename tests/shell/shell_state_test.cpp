#include "main/shell_state.h"

#include <gtest/gtest.h>

using namespace pw;

namespace {

using S = ShellState;
using E = ShellEvent;

constexpr S allStates[] = { S::loading, S::loadingLocked, S::failed, S::failedLocked, S::signedOut, S::needsVault,
    S::needsNewVault, S::unlocked, S::locking, S::locked, S::unlocking, S::closing };
constexpr E allEvents[] = { E::start, E::lock, E::check, E::stayLocked, E::unlock, E::signOut, E::fail, E::foundNobody,
    E::foundNoKey, E::foundNoVault, E::keptClosed, E::opened, E::close };

} // namespace

TEST(ShellState, EveryTransition)
{
    struct Case {
        S from;
        E event;
        S to;
    };
    const Case cases[] = {
        // A reload ends on what it found.
        { S::loading, E::foundNobody, S::signedOut },
        { S::loading, E::foundNoKey, S::needsVault },
        { S::loading, E::foundNoVault, S::needsNewVault },
        { S::loading, E::opened, S::unlocked },
        { S::unlocked, E::start, S::loading },
        { S::needsVault, E::start, S::loading },
        // Locking: the open lists close when the lock's reload starts, which leaves them closed.
        { S::unlocked, E::lock, S::locking },
        { S::locking, E::start, S::loadingLocked },
        { S::loadingLocked, E::keptClosed, S::locked },
        { S::locking, E::lock, S::locking },
        // A lock that falls due while a reload opens the lists is not lost.
        { S::loading, E::lock, S::loadingLocked },
        { S::loadingLocked, E::opened, S::locked },
        { S::loadingLocked, E::foundNoKey, S::locked },
        { S::loadingLocked, E::foundNoVault, S::locked },
        // A reload while locked stays locked.
        { S::locked, E::start, S::loadingLocked },
        { S::locked, E::lock, S::locked },
        // Nothing open, nothing to lock.
        { S::signedOut, E::lock, S::signedOut },
        { S::needsVault, E::lock, S::needsVault },
        { S::failed, E::lock, S::failed },
        // One unlock attempt at a time; passing it reloads, giving up stays locked.
        { S::locked, E::check, S::unlocking },
        { S::unlocking, E::check, S::unlocking },
        { S::unlocking, E::stayLocked, S::locked },
        { S::unlocking, E::unlock, S::loading },
        { S::unlocking, E::start, S::loadingLocked },
        { S::unlocked, E::check, S::unlocked },
        // A failure keeps the lock, and so does the retry.
        { S::loading, E::fail, S::failed },
        { S::loadingLocked, E::fail, S::failedLocked },
        { S::failed, E::start, S::loading },
        { S::failedLocked, E::start, S::loadingLocked },
        // Signing out leaves nothing locked.
        { S::locked, E::signOut, S::loading },
        { S::unlocking, E::signOut, S::loading },
        { S::locking, E::signOut, S::unlocked },
        { S::failedLocked, E::signOut, S::failed },
        { S::loadingLocked, E::foundNobody, S::signedOut },
        { S::unlocked, E::signOut, S::unlocked },
        // The end of a reload means nothing outside one.
        { S::unlocked, E::opened, S::unlocked },
        { S::failed, E::foundNobody, S::failed },
        { S::locked, E::keptClosed, S::locked },
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextState(c.from, c.event), c.to)
            << "from " << static_cast<int>(c.from) << " on " << static_cast<int>(c.event);
}

TEST(ShellState, ClosingEndsEverythingAndIgnoresLaterEvents)
{
    for (const S from : allStates)
        EXPECT_EQ(nextState(from, E::close), S::closing) << static_cast<int>(from);
    for (const E event : allEvents)
        EXPECT_EQ(nextState(S::closing, event), S::closing) << static_cast<int>(event);
}

TEST(ShellState, LockedStatesAndWhatTheWindowShows)
{
    struct Case {
        S state;
        bool locked;
        VisibleState visible;
    };
    const Case cases[] = {
        { S::loading, false, VisibleState::loading },
        { S::loadingLocked, true, VisibleState::loading },
        { S::failed, false, VisibleState::failed },
        { S::failedLocked, true, VisibleState::failed },
        { S::signedOut, false, VisibleState::signedOut },
        { S::needsVault, false, VisibleState::vault },
        { S::needsNewVault, false, VisibleState::vault },
        { S::unlocked, false, VisibleState::workspace },
        { S::locking, true, VisibleState::workspace },
        { S::locked, true, VisibleState::locked },
        { S::unlocking, true, VisibleState::locked },
        { S::closing, false, VisibleState::loading },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLocked(c.state), c.locked) << static_cast<int>(c.state);
        EXPECT_EQ(visibleOf(c.state), c.visible) << static_cast<int>(c.state);
    }
}
