#pragma once

#include "core/common/json.h"

#include <cstddef>
#include <vector>

namespace pw {

// What the backend accepts in one request: each sealed envelope within 64 KiB as stored, the whole body
// within 1 MiB. A change beyond either is refused for good, so it must never reach the outbox.
constexpr std::size_t maxEnvelopeBytes = 65536;
constexpr std::size_t maxRequestBytes = 1 << 20;

// Throws StateError "too_large" when the parameters of a change could never be sent.
void requireSendable(const Json& parameters);

// Whether the parameters fit into one request.
bool fitsOneRequest(const Json& parameters);

// Splits elements into runs whose encoded size stays within a part of a request.
std::vector<Json> inParts(const Json& elements);

} // namespace pw
