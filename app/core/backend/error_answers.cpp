/*
 * Turns error answers of the auth service and of remote procedures into typed exceptions. Both
 * read the body leniently as a JSON object and take the first non-empty text among several member
 * names, falling back on the HTTP status when the body says nothing.
 */
#include "core/backend/error_answers.h"

#include "core/common/errors.h"
#include "core/common/json.h"

#include <string>

namespace pw {

namespace {

// Any body that is not a JSON object (empty, an HTML page from a proxy, an array) becomes an empty
// object, so the callers fall through to their status defaults instead of throwing FormatError.
Json objectOf(const QByteArray& body)
{
    try {
        Json value = parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        if (value.is_object())
            return value;
    } catch (const FormatError&) {
    }
    return Json::object();
}

// The first member of `names` that holds a non-empty text.
std::string textOf(const Json& object, std::initializer_list<const char*> names)
{
    // The order of `names` is the precedence: for auth, "code" wins over "error_code", which wins
    // over "error"; a member holding a number or an empty text is passed over.
    for (const char* name : names) {
        const auto found = object.find(name);
        if (found != object.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
            return found->get<std::string>();
    }
    return {};
}

} // namespace

void throwAuthError(int status, const QByteArray& body)
{
    const Json answer = objectOf(body);
    std::string code = textOf(answer, {"code", "error_code", "error"});
    // For example, 429 with an HTML body gives "over_request_rate_limit"; 400 with {} gives
    // "unexpected_failure".
    if (code.empty())
        code = status == 429 ? "over_request_rate_limit" : "unexpected_failure";
    throw AuthError(status, std::move(code), textOf(answer, {"message", "msg", "error_description"}));
}

void throwRpcError(int status, const QByteArray& body)
{
    const Json answer = objectOf(body);
    const std::string code = textOf(answer, {"code"});
    const std::string message = textOf(answer, {"message"});
    // The status decides only when both are missing: a 503 carrying {"message": "x"} is still a
    // BackendError, not a NetworkError.
    if (code.empty() && message.empty()) {
        if (status == 502 || status == 503 || status == 504)
            throw NetworkError("the backend is unavailable (HTTP " + std::to_string(status) + ")");
        // Compared with the call below, this passes an empty code and "unexpected_response" as the
        // message.
        throw BackendError("", "unexpected_response", "", "", status);
    }
    throw BackendError(code, message, textOf(answer, {"details"}), textOf(answer, {"hint"}), status);
}

} // namespace pw
