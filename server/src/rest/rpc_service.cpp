/*
 * Serves calls to pw_ functions of schema public. call checks the bearer token with Sessions and
 * parses the JSON body into named parameters. On one pooled connection it picks the overload whose
 * parameter names fit the keys, reading overloads from the catalog once per name into a
 * mutex-guarded cache. It then sends begin, the caller's identity settings, the call and commit as
 * one pipeline. It runs onWrite_ when the call's transaction wrote, and maps database errors to
 * JSON error bodies with HTTP statuses.
 */
#include "rest/rpc_service.h"

#include "core/common/errors.h"
#include "db/pg_pool.h"
#include "log/log_line.h"
#include "rest/recovery_proof.h"

#include <set>

namespace pws {

namespace {

// Every error body carries all four keys; details and hint default to JSON null.
HttpResponse error(int status, const std::string& code, const std::string& message, const pw::Json& details = nullptr,
                   const pw::Json& hint = nullptr)
{
    return HttpResponse::json(
        status, pw::compactJson({{"code", code}, {"message", message}, {"details", details}, {"hint", hint}}));
}

// Outages answer one fixed text: the driver's own message may name the database's socket path.
HttpResponse unavailable() { return error(503, "unavailable", "The service is unavailable."); }

// What auth.start_request fails with when the token's session has ended.
constexpr const char* sessionEndedState = "PT401";
HttpResponse sessionEnded() { return error(401, "PGRST301", "session_not_found"); }

// An empty detail or hint from the database becomes JSON null rather than "".
pw::Json orNull(const std::string& text) { return text.empty() ? pw::Json() : pw::Json(text); }

using Function = RpcService::Function;

// The overload whose parameter names fit the given keys.
std::optional<Function> fitting(const std::vector<Function>& overloads, const std::set<std::string>& keys)
{
    // Takes the first overload, in catalog row order, where every key is an argument name and
    // every argument without a default has a key. Example: for f(a, b default) with required 1,
    // {a} and {a, b} fit, while {b} lacks a and {a, c} has an unknown key.
    for (const auto& function : overloads) {
        bool fits = true;
        for (const auto& key : keys) {
            if (std::find(function.argumentNames.begin(), function.argumentNames.end(), key)
                == function.argumentNames.end())
                fits = false;
        }
        // Checking the first `required` names is enough because PostgreSQL only lets the trailing
        // parameters have defaults.
        for (int i = 0; i < function.required; ++i) {
            if (!keys.contains(function.argumentNames[static_cast<std::size_t>(i)]))
                fits = false;
        }
        if (fits)
            return function;
    }
    return std::nullopt;
}

// JSON null yields no text and binds as SQL NULL. For json and jsonb the JSON itself is the text,
// so "a" sent to a jsonb parameter becomes "\"a\"". For other types a string is passed bare ("a")
// and anything else as compact JSON (5 becomes "5").
std::optional<std::string> parameterText(const pw::Json& value, const std::string& type)
{
    if (value.is_null())
        return std::nullopt;
    if (type == "jsonb" || type == "json")
        return pw::compactJson(value);
    if (value.is_string())
        return value.get<std::string>();
    return pw::compactJson(value);
}

// PQescapeIdentifier returns the name in double quotes with inner quotes doubled, or null on
// failure; its buffer is copied out, then released with PQfreemem.
std::string quoted(PgConnection& db, const std::string& identifier)
{
    char* escaped = PQescapeIdentifier(db.raw(), identifier.c_str(), identifier.size());
    if (!escaped)
        throw std::runtime_error("cannot quote an identifier");
    std::string out(escaped);
    PQfreemem(escaped);
    return out;
}

} // namespace

RpcService::RpcService(PgPool& pool, const Sessions& sessions, std::function<void()> onWrite)
    : pool_(pool), sessions_(sessions), onWrite_(std::move(onWrite))
{
}

// The lock is released during the catalog query, so lookups of other names are not blocked. Two
// threads may query the same name at once; emplace keeps the first entry.
std::vector<Function> RpcService::overloads(PgConnection& db, const std::string& name)
{
    {
        std::lock_guard lock(cacheMutex_);
        const auto found = cache_.find(name);
        if (found != cache_.end())
            return found->second;
    }
    // Names and types come back as JSON array text, with '[]' when the function has no named
    // arguments; pronargs - pronargdefaults gives the count without a default, and prokind 'f'
    // keeps only plain functions.
    const PgResult rows = db.exec(
        "select p.proname, coalesce(array_to_json(p.proargnames)::text, '[]'), "
        "array_to_json(array(select format_type(t, null) from unnest(p.proargtypes) t))::text, "
        "p.pronargs - p.pronargdefaults, p.prorettype = 'void'::regtype "
        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
        "where n.nspname = 'public' and p.proname = $1 and left(p.proname, 3) = 'pw_' and p.prokind = 'f'",
        {name});
    std::vector<Function> found;
    for (int row = 0; row < rows.rows(); ++row) {
        Function function{rows.text(row, 0), pw::parseJson(rows.text(row, 1)).get<std::vector<std::string>>(),
                          pw::parseJson(rows.text(row, 2)).get<std::vector<std::string>>(),
                          static_cast<int>(rows.integer(row, 3)), rows.boolean(row, 4)};
        // Sizes the names to the input types' count, so argumentNames[i] exists for each
        // argumentTypes[i] used when the call is built.
        function.argumentNames.resize(function.argumentTypes.size());
        found.push_back(std::move(function));
    }
    // Only names that exist are kept, so unknown names sent by clients cannot grow the cache.
    if (!found.empty()) {
        std::lock_guard lock(cacheMutex_);
        cache_.emplace(name, found);
    }
    return found;
}

HttpResponse RpcService::call(const HttpRequest& request, const std::string& name)
{
    // No Authorization header leaves claims empty, and the call runs as anon.
    std::optional<pw::Json> claims;
    const std::string authorization = request.header("authorization");
    if (!authorization.empty()) {
        if (authorization.rfind("Bearer ", 0) != 0)
            return error(401, "PGRST301", "No suitable key or wrong key type");
        // 7 is the length of the "Bearer " prefix that was just checked.
        const std::string token = authorization.substr(7);
        claims = sessions_.claims(token);
        if (!claims) {
            // Tell an expired token apart, so the client knows that a refresh will help.
            const bool expired = sessions_.expired(token);
            return error(401, expired ? "PGRST303" : "PGRST301", expired ? "JWT expired" : "JWSError");
        }
    }
    // Names that are not printable UTF-8 cannot be a procedure's, and the answer could not carry them.
    if (printable(name) != name)
        return error(404, "PGRST202", "Could not find the function public." + printable(name) + " in the schema cache");
    pw::Json parameters;
    try {
        // An empty body counts as {}: a call with no parameters.
        parameters = pw::parseJson(request.body.empty() ? std::string_view("{}") : std::string_view(request.body));
    } catch (const pw::FormatError&) {
        return error(400, "PGRST102", "Invalid JSON in the request body");
    }
    if (!parameters.is_object())
        return error(400, "PGRST102", "The request body must be a JSON object of named parameters");

    try {
        return pool_.with([&](PgConnection& db) -> HttpResponse {
            std::set<std::string> keys;
            for (const auto& [key, value] : parameters.items())
                keys.insert(key);
            const auto function = fitting(overloads(db, name), keys);
            if (!function)
                return error(404, "PGRST202", "Could not find the function public." + name + " in the schema cache");

            // The call in a subquery that is run first, then whether its transaction wrote anything (which may
            // have signalled a change).
            std::string sql = function->returnsVoid ? "select null::text" : "select to_jsonb(call.value)::text";
            // pg_current_xact_id_if_assigned stays null until the transaction writes. The offset 0
            // keeps the planner from merging the subquery into the outer select.
            sql += ", pg_current_xact_id_if_assigned() is not null from (select public." + quoted(db, function->name)
                + "(";
            PgParams values;
            // Arguments follow declaration order, and only given keys are bound. Placeholders
            // count only those, so keys {a, c} of f(a, b, c) give "a" => $1::type and "c" =>
            // $2::type, with b left to its default.
            for (std::size_t i = 0; i < function->argumentNames.size(); ++i) {
                const std::string& argument = function->argumentNames[i];
                if (!keys.contains(argument))
                    continue;
                if (!values.empty())
                    sql += ", ";
                values.push_back(parameterText(parameters[argument], function->argumentTypes[i]));
                sql += quoted(db, argument) + " => $" + std::to_string(values.size()) + "::" + function->argumentTypes[i];
            }
            sql += ") as value offset 0) as call";

            // One transaction in one round trip: the caller's role and claims (only while the token's session still
            // exists), the call, the commit. A statement that fails ends it: what follows does not run.
            std::vector<PgStatement> statements;
            statements.push_back({"begin", {}});
            if (claims) {
                const std::string sessionId = (*claims)["session_id"].get<std::string>();
                const std::string userId = (*claims)["sub"].get<std::string>();
                // Ids that are not UUIDs answer as an ended session instead of reaching the ::uuid
                // casts below.
                if (!Sessions::isUuid(sessionId) || !Sessions::isUuid(userId))
                    return sessionEnded();
                // set_config with true is transaction-local, so the proof lasts only until this
                // transaction's commit; it is set before auth.start_request runs.
                if (auto proof = recoveryProof(db, userId, function->name, parameters))
                    statements.push_back({"select set_config('pw.recovery_proof', $1, true)", {std::move(proof)}});
                statements.push_back({"select auth.start_request($1, $2::uuid, $3::uuid)",
                                      {pw::compactJson(*claims), sessionId, userId}});
            } else {
                // Empty claims and role anon, both local to the transaction.
                statements.push_back(
                    {"select set_config('request.jwt.claims', '', true), set_config('role', 'anon', true)", {}});
            }
            statements.push_back({sql, std::move(values)});
            statements.push_back({"commit", {}});
            const std::vector<PgResult> results = db.pipeline(statements);
            // commit is always pushed last, so the call's result is always the second-to-last,
            // whether or not a proof statement was added.
            const PgResult& result = results[results.size() - 2]; // the call's, before the commit's
            // Column 1 is the write flag from the select built above; the row check guards a call
            // that returned no rows.
            if (result.rows() > 0 && result.boolean(0, 1) && onWrite_)
                onWrite_();
            // A void function answers 204 with no body.
            if (function->returnsVoid) {
                HttpResponse none;
                none.status = 204;
                return none;
            }
            // An SQL NULL result becomes the JSON text null.
            return HttpResponse::json(200, result.value(0, 0).value_or("null"));
        });
    } catch (const PgConnectionLost&) {
        return unavailable();
    } catch (const PgUnavailable&) {
        return unavailable();
    } catch (const PgError& failure) {
        const std::string& state = failure.sqlState();
        if (state == sessionEndedState)
            return sessionEnded();
        // Standard SQLSTATE classes: 42501 (insufficient privilege) gives 401 without a token and
        // 403 with one, 42883 (undefined function) gives 404, and classes XX and 58 give 500.
        // Anything else, for example 23505, stays 400.
        int status = 400;
        if (state == "42501")
            status = claims ? 403 : 401;
        else if (state == "42883")
            status = 404;
        else if (state.rfind("XX", 0) == 0 || state.rfind("58", 0) == 0)
            status = 500;
        // The SQLSTATE itself is the code in the body.
        return error(status, state, failure.what(), orNull(failure.detail()), orNull(failure.hint()));
    }
}

} // namespace pws
