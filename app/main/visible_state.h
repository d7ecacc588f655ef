#pragma once

namespace pw {

// What the main window shows.
enum class VisibleState { loading, failed, locked, signedOut, vault, workspace };

struct ShellFlags {
    bool loading = true;
    bool failed = false;
    bool locked = false;
    bool hasAccount = false;
    bool hasRepository = false;
};

// The first state whose condition holds, in this order: loading, failed, locked, no account, no repository.
constexpr VisibleState visibleState(const ShellFlags& flags)
{
    if (flags.loading)
        return VisibleState::loading;
    if (flags.failed)
        return VisibleState::failed;
    if (flags.locked)
        return VisibleState::locked;
    if (!flags.hasAccount)
        return VisibleState::signedOut;
    if (!flags.hasRepository)
        return VisibleState::vault;
    return VisibleState::workspace;
}

} // namespace pw
