/*
 * Checks a phx_join frame's topic and payload and turns them into a JoinRequest, or into the text
 * of the refusal. Only a topic that starts with "realtime:" passes, and only with exactly one
 * postgres_changes entry on public.pw_signals whose event is "*" or "INSERT". textOr tells a
 * missing member, which gets its fallback, from one of the wrong type, which gets nothing and is
 * refused.
 */
#include "realtime/join_request.h"

#include <optional>

namespace pws {

namespace {

// The text member `key`, `fallback` when it is missing, nothing when it has another type.
std::optional<std::string> textOr(const pw::Json& object, const char* key, const char* fallback)
{
    const auto found = object.find(key);
    if (found == object.end())
        return fallback;
    if (!found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

} // namespace

std::variant<JoinRequest, std::string> readJoin(const std::string& topic, const pw::Json& payload)
{
    // rfind with position 0 only tests the start: "realtime:room" passes, "xrealtime:room" does
    // not.
    if (topic.rfind("realtime:", 0) != 0 || !payload.is_object())
        return std::string("invalid topic or payload");
    JoinRequest request;
    // A non-text token becomes nullopt and then "", so a bad token is refused later by the token
    // check, not here.
    request.accessToken = textOr(payload, "access_token", "").value_or("");
    const auto config = payload.find("config");
    if (config != payload.end() && !config->is_object())
        return std::string("config must be an object");
    // A missing config counts as an empty object, so it falls through to the postgres_changes
    // refusal below. Being static, the reference `settings` stays valid.
    static const pw::Json noConfig = pw::Json::object();
    const pw::Json& settings = config == payload.end() ? noConfig : *config;
    const auto changes = settings.find("postgres_changes");
    // Two entries, or an array holding a number, are both refused. Only one subscription per join
    // is handled.
    if (changes == settings.end() || !changes->is_array() || changes->size() != 1 || !(*changes)[0].is_object())
        return std::string("exactly one postgres_changes subscription is supported");
    const pw::Json& wanted = (*changes)[0];
    const auto schema = textOr(wanted, "schema", "");
    const auto table = textOr(wanted, "table", "");
    const auto filter = textOr(wanted, "filter", "");
    const auto event = textOr(wanted, "event", "*");
    // A missing filter passes here as "", and the session later refuses it because it must equal
    // "user_id=eq." plus the caller's id.
    if (!schema || !table || !filter || !event)
        return std::string("schema, table, filter and event must be texts");
    if (*schema != "public" || *table != "pw_signals")
        return std::string("only public.pw_signals can be subscribed to");
    if (*event != "*" && *event != "INSERT")
        return std::string("unsupported event");
    request.filter = *filter;
    // The whole entry is kept so the join reply can echo it back with the hub's id added.
    request.subscription = wanted;
    return request;
}

} // namespace pws
