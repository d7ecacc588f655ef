#pragma once

#include "net/http_types.h"

#include <string>

namespace pws {

class AuthService;
class RpcService;

// Routes a request to the auth service or a remote procedure after the API-key check, and shapes errors the
// way each endpoint's clients expect them.
class Gateway {
public:
    Gateway(std::string publishableKey, AuthService& auth, RpcService& rpc);
    HttpResponse handle(const HttpRequest& request);
    // Whether a realtime upgrade request carries the right key.
    bool acceptsRealtime(const HttpRequest& request) const;

private:
    HttpResponse route(const HttpRequest& request);

    std::string publishableKey_;
    AuthService& auth_;
    RpcService& rpc_;
};

} // namespace pws
