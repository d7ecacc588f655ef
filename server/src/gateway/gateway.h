#pragma once

#include "net/http_types.h"

#include <utility> // boost/asio/awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include <string>

namespace pws {

class AuthService;
class RpcService;

// Routes a request to the auth service or a remote procedure after the API-key check, and shapes errors the
// way each endpoint's clients expect them.
class Gateway {
public:
    Gateway(std::string publishableKey, AuthService& auth, RpcService& rpc);
    boost::asio::awaitable<HttpResponse> handle(HttpRequest request);
    // Whether a realtime upgrade request carries the right key.
    bool acceptsRealtime(const HttpRequest& request) const;

private:
    // The caller keeps `request` alive until the answer.
    boost::asio::awaitable<HttpResponse> route(const HttpRequest& request);

    std::string publishableKey_;
    AuthService& auth_;
    RpcService& rpc_;
};

} // namespace pws
