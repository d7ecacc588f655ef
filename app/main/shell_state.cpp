/*
 * Holds the app shell's state machine as plain functions. nextState maps a state and an event to
 * the following state, isLocked says whether the lists stay closed, and visibleOf picks the page
 * the window shows. Once closing, every event leaves the state unchanged, and events that do not
 * apply keep the current state. A lock during a reload is kept as loadingLocked, so the reload's
 * outcome lands on locked instead of what it found.
 */
#include "main/shell_state.h"

namespace pw {

namespace {

using S = ShellState;

bool isReloading(ShellState state)
{
    // Only these two states wait for a reload's outcome; ended ignores the found events in any
    // other state.
    return state == S::loading || state == S::loadingLocked;
}

// Unlocking and signing out leave nothing locked; a reload follows both.
ShellState released(ShellState from)
{
    switch (from) {
    case S::locking:
        return S::unlocked;
    case S::failedLocked:
        return S::failed;
    case S::loadingLocked:
    case S::locked:
    case S::unlocking:
        // Each locked state that is released goes to loading, because a reload follows both unlock
        // and sign-out.
        return S::loading;
    default:
        return from;
    }
}

// A reload that ends while the lists are to stay closed leaves them closed, whatever it found.
ShellState ended(ShellState from, ShellState found)
{
    if (!isReloading(from))
        return from;
    // For example, loadingLocked plus opened gives locked, while loading plus opened gives
    // unlocked.
    return from == S::loadingLocked ? S::locked : found;
}

} // namespace

ShellState nextState(ShellState from, ShellEvent event)
{
    // Checked before the event, so closing is final and no later event leaves it.
    if (from == S::closing || event == ShellEvent::close)
        return S::closing;
    switch (event) {
    case ShellEvent::start:
        // A reload started from a locked state keeps the lock: locked plus start gives
        // loadingLocked.
        return isLocked(from) ? S::loadingLocked : S::loading;
    case ShellEvent::lock:
        // Only open lists, or lists a reload is opening, lock.
        if (from == S::unlocked)
            return S::locking;
        return from == S::loading ? S::loadingLocked : from;
    case ShellEvent::check:
        return from == S::locked ? S::unlocking : from; // one attempt at a time
    case ShellEvent::stayLocked:
        return from == S::unlocking ? S::locked : from;
    case ShellEvent::unlock:
    case ShellEvent::signOut:
        return released(from);
    case ShellEvent::fail:
        // A failure while locked is kept as failedLocked, so the retry's start leads to
        // loadingLocked.
        return isLocked(from) ? S::failedLocked : S::failed;
    case ShellEvent::foundNobody:
        // Unlike the other outcomes, this one ends even a locked reload at signedOut.
        return isReloading(from) ? S::signedOut : from; // nothing to keep locked
    case ShellEvent::foundNoKey:
        return ended(from, S::needsVault);
    case ShellEvent::foundNoVault:
        return ended(from, S::needsNewVault);
    case ShellEvent::keptClosed:
        return ended(from, S::locked);
    case ShellEvent::opened:
        return ended(from, S::unlocked);
    case ShellEvent::close:
        break;
    }
    // Reached only through the close case, which the early return has already handled.
    return S::closing;
}

bool isLocked(ShellState state)
{
    switch (state) {
    case S::loadingLocked:
    case S::failedLocked:
    case S::locking:
    case S::locked:
    case S::unlocking:
        return true;
    default:
        return false;
    }
}

VisibleState visibleOf(ShellState state)
{
    switch (state) {
    case S::failed:
    case S::failedLocked:
        return VisibleState::failed;
    case S::signedOut:
        return VisibleState::signedOut;
    case S::needsVault:
    case S::needsNewVault:
        return VisibleState::vault;
    case S::unlocked:
    case S::locking:
        return VisibleState::workspace;
    case S::locked:
    case S::unlocking:
        return VisibleState::locked;
    case S::loading:
    case S::loadingLocked:
    case S::closing:
        break;
    }
    // Both loading states and closing show the loading page.
    return VisibleState::loading;
}

} // namespace pw
