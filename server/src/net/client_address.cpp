/*
 * Turns address text into its canonical form and picks the client address of a request, trusting
 * X-Forwarded-For only when the TCP peer is a listed proxy.
 */
#include "net/client_address.h"

#include <arpa/inet.h>

#include <string_view>

namespace pws {

std::string normalAddress(const std::string& text)
{
    // Sixteen bytes hold either an IPv4 or an IPv6 address, so one buffer serves both attempts.
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    for (const int family : {AF_INET, AF_INET6}) {
        // Canonical text makes equal addresses compare equal as strings, for example
        // "0:0:0:0:0:0:0:1" becomes "::1".
        if (inet_pton(family, text.c_str(), bytes) == 1 && inet_ntop(family, bytes, out, sizeof out))
            return out;
    }
    return {};
}

std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::set<std::string>& trustedProxies)
{
    if (!trustedProxies.contains(peer))
        return peer;
    std::string_view rest = forwardedFor;
    while (!rest.empty()) {
        const auto comma = rest.rfind(',');
        std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
            entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
            entry.remove_suffix(1);
        const std::string address = normalAddress(std::string(entry));
        if (address.empty())
            return peer; // a list we cannot read names nobody we could believe
        if (!trustedProxies.contains(address))
            return address;
    }
    // The list was empty or held only trusted proxies.
    return peer;
}

} // namespace pws
