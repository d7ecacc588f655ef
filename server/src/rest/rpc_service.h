#pragma once

#include "auth/sessions.h"
#include "net/http_types.h"

#include <string>

namespace pws {

class PgPool;

// POST /rest/v1/rpc/<name>: calls public.<name> with the body's named parameters, as the caller's role and with
// the caller's claims set for the transaction. Only functions of schema public named pw_* can be called; names
// and parameters come from the catalog, values are always bound.
class RpcService {
public:
    RpcService(PgPool& pool, const Sessions& sessions);
    HttpResponse call(const HttpRequest& request, const std::string& name);

private:
    PgPool& pool_;
    const Sessions& sessions_;
};

} // namespace pws
