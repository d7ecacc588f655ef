#pragma once

#include "core/common/json.h"

#include <optional>
#include <string>

namespace pw {

class Account;
struct PendingChange;

// What the user meant by a queued change (its content, and the content it was made from), sealed into the change
// under the master key so a refused change can be reviewed and made again.
Json sealDraft(const Account& account, const Json& draft, const std::string& changeId);
// None for a change made without one.
std::optional<Json> openDraft(const Account& account, const PendingChange& change);

} // namespace pw
