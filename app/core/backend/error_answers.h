#pragma once

#include <QByteArray>

namespace pw {

// Turns an auth-service error answer into AuthError(status, code, message). The code is read from the current
// form {"code", "message"}, the older {"error_code", "msg"} and the OAuth form {"error", "error_description"};
// an answer without one gets "over_request_rate_limit" for 429 and "unexpected_failure" otherwise.
[[noreturn]] void throwAuthError(int status, const QByteArray& body);

// Turns a remote-procedure error answer {"code", "message", "details", "hint"} into BackendError. A gateway failure
// (502, 503, 504) that is not such an answer means the backend is out of reach: NetworkError.
[[noreturn]] void throwRpcError(int status, const QByteArray& body);

} // namespace pw
