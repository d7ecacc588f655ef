#pragma once

namespace pw {

// What the main window shows.
enum class VisibleState { loading, failed, locked, signedOut, vault, workspace };

} // namespace pw
