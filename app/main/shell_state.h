#pragma once

#include "main/visible_state.h"

namespace pw {

// Where the app is between starting and closing; `nextState` holds every move between these.
enum class ShellState {
    loading, // a boot or reload is under way
    loadingLocked, // a reload is under way and leaves the lists closed
    failed, // the boot or a reload failed; retrying boots again
    failedLocked, // the same, and the lists stay closed after the retry
    signedOut, // nobody is signed in
    needsVault, // the account's vault exists, this device lacks its key
    needsNewVault, // the account has no vault yet
    unlocked, // the lists are open
    locking, // the lists are open until the reload that closes them starts
    locked, // the lists are closed until the user passes the check
    unlocking, // the user is being checked
    closing, // shut down or destroyed: nothing changes any more
};

enum class ShellEvent {
    start, // a boot or reload begins
    lock, // the period without input ended, or the user locked
    check, // an unlock attempt begins
    stayLocked, // the attempt ended without passing
    unlock, // the user passed the check; a reload follows
    signOut, // signed out, here or elsewhere; a reload follows
    fail, // the boot or a reload failed
    foundNobody, // the reload ended: nobody is signed in
    foundNoKey, // the reload ended: this device lacks the key of the account's vault
    foundNoVault, // the reload ended: the account has no vault
    keptClosed, // the reload ended without opening the locked lists
    opened, // the reload ended with the lists open
    close, // shutdown or destruction
};

// An event that does not apply leaves the state as it is.
ShellState nextState(ShellState from, ShellEvent event);
// The lists stay closed in `state`, and through any reload from it, until an unlock or a sign-out.
bool isLocked(ShellState state);
VisibleState visibleOf(ShellState state);

} // namespace pw
