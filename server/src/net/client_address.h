#pragma once

#include <set>
#include <string>

namespace pws {

// The address in its usual text form ("127.0.0.1", "::1"), or "" when `text` is no IPv4 or IPv6 address.
std::string normalAddress(const std::string& text);

// Who sent a request: the TCP peer, unless the peer is a trusted proxy; then the nearest address of the
// X-Forwarded-For list (read from its end) that is not a trusted proxy itself. Other peers' forwarded-for headers
// are ignored, since anyone can write one.
std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::set<std::string>& trustedProxies);

} // namespace pws
