#pragma once

#include "auth/sessions.h"
#include "net/http_types.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pws {

class PgConnection;
class PgPool;

// POST /rest/v1/rpc/<name>: calls public.<name> with the body's named parameters, as the caller's role and with
// the caller's claims set for the transaction. Only functions of schema public named pw_* can be called; names
// and parameters come from the catalog, values are always bound.
class RpcService {
public:
    // `onWrite` runs after each call whose transaction wrote to the database, once it committed.
    RpcService(PgPool& pool, const Sessions& sessions, std::function<void()> onWrite = {});
    HttpResponse call(const HttpRequest& request, const std::string& name);

    // An overload of a callable function as the catalog describes it.
    struct Function {
        std::string name;
        std::vector<std::string> argumentNames;
        std::vector<std::string> argumentTypes;
        int required = 0; // arguments without a default
        bool returnsVoid = false;
    };

private:
    // The catalog changes only with the migrations, which run before the server listens: read once per name.
    std::vector<Function> overloads(PgConnection& db, const std::string& name);

    PgPool& pool_;
    const Sessions& sessions_;
    std::function<void()> onWrite_;
    std::mutex cacheMutex_;
    std::map<std::string, std::vector<Function>> cache_;
};

} // namespace pws
