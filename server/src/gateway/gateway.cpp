/*
 * Checks the publishable API key, then sends each request to the auth service or to a remote
 * procedure and turns failures into JSON answers. Auth failures take the shape the client's
 * API-version header asks for, database errors become 503 and other exceptions 500. `handle` wraps
 * `route` with timing, the version header on auth answers and one log line per request.
 */
#include "gateway/gateway.h"

#include "auth/auth_failure.h"
#include "auth/auth_service.h"
#include "core/common/json.h"
#include "db/pg_connection.h"
#include "log/log_line.h"
#include "rest/rpc_service.h"

#include <sodium.h>

#include <chrono>

namespace pws {

namespace {

constexpr const char* authApiVersion = "2024-01-01";

// Compares in time independent of where the keys differ; only a length mismatch returns early.
bool sameKey(const std::string& given, const std::string& expected)
{
    return given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// With the version header the body is {"code","message"}; without it, the numeric status goes in
// "code" and the text code in "error_code". For example, a 400 "weak_password" becomes
// {"code":400,"error_code":"weak_password","msg":...}.
HttpResponse authError(const HttpRequest& request, int status, const std::string& code, const std::string& message)
{
    if (!request.header("x-supabase-api-version").empty())
        return HttpResponse::json(status, pw::compactJson({{"code", code}, {"message", message}}));
    return HttpResponse::json(status, pw::compactJson({{"code", status}, {"error_code", code}, {"msg", message}}));
}

} // namespace

Gateway::Gateway(std::string publishableKey, AuthService& auth, RpcService& rpc)
    : publishableKey_(std::move(publishableKey)), auth_(auth), rpc_(rpc)
{
}

bool Gateway::acceptsRealtime(const HttpRequest& request) const
{
    const auto key = request.query.find("apikey");
    return request.path == "/realtime/v1/websocket" && key != request.query.end()
        && sameKey(key->second, publishableKey_);
}

boost::asio::awaitable<HttpResponse> Gateway::handle(HttpRequest request)
{
    const auto started = std::chrono::steady_clock::now();
    // `request` lives in this coroutine's frame across the await, which `route` relies on.
    HttpResponse response = co_await route(request);
    // Standard clients read an auth error's code only from answers that name the version they speak.
    if (request.path.rfind("/auth/v1/", 0) == 0 && !request.header("x-supabase-api-version").empty())
        response.headers.emplace_back("X-Supabase-Api-Version", authApiVersion);
    // Measured around routing alone, on a steady clock, so wall-clock jumps do not skew it.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // The path only: queries may carry tokens, bodies passwords and envelopes.
    logRequest(request.method + " " + request.path + " " + std::to_string(response.status) + " "
               + std::to_string(ms) + "ms");
    co_return response;
}

boost::asio::awaitable<HttpResponse> Gateway::route(const HttpRequest& request)
{
    static const std::string authPrefix = "/auth/v1";
    static const std::string rpcPrefix = "/rest/v1/rpc/";
    // GET /auth/v1/verify is the only request that needs no apikey header.
    const bool confirmationLink = request.method == "GET" && request.path == authPrefix + "/verify";
    if (!confirmationLink) {
        const std::string key = request.header("apikey");
        // A missing key and a wrong key get different messages; both are 401.
        if (key.empty())
            co_return HttpResponse::json(401, R"({"message":"No API key found in request"})");
        if (!sameKey(key, publishableKey_))
            co_return HttpResponse::json(401, R"({"message":"Invalid API key"})");
    }
    try {
        // rfind(prefix, 0) == 0 is a starts-with test. "/auth/v1" alone does not match because of
        // the trailing slash, so it falls through to 404.
        if (request.path.rfind(authPrefix + "/", 0) == 0) {
            try {
                // The auth service sees the path without the prefix, for example "/auth/v1/token"
                // becomes "/token".
                std::string path = request.path.substr(authPrefix.size());
                co_return co_await auth_.handle(request, path);
            } catch (const AuthFailure& failure) {
                co_return authError(request, failure.status(), failure.code(), failure.what());
            }
        }
        // Only POST reaches a procedure; other methods on an RPC path get the 404 below.
        if (request.path.rfind(rpcPrefix, 0) == 0 && request.method == "POST")
            co_return rpc_.call(request, request.path.substr(rpcPrefix.size()));
        co_return HttpResponse::json(404, R"({"message":"Not found"})");
    } catch (const PgError& failure) {
        logLine("database: " + failure.sqlState() + " " + failure.what());
        co_return HttpResponse::json(503, R"({"code":"unavailable","message":"The service is unavailable."})");
    } catch (const std::exception& failure) {
        logLine(failure.what());
        co_return HttpResponse::json(500, R"({"code":"unexpected_failure","message":"Unexpected failure."})");
    }
}

} // namespace pws
