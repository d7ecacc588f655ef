/*
 * Builds the message text of the error hierarchy as "code: detail", or the code alone when the
 * detail is empty. Also decides whether a failure means the service was out of reach.
 */
#include "core/common/errors.h"

#include <utility>

namespace pw {

namespace {
std::string describe(const std::string& code, const std::string& detail)
{
    return detail.empty() ? code : code + ": " + detail;
}
} // namespace

Error::Error(std::string code, const std::string& detail)
    : std::runtime_error(describe(code, detail)), code_(std::move(code))
{
}

CipherAuthError::CipherAuthError() : Error("cipher_authentication", "the message authentication code does not match") {}

// The code is the message, or the SQL state when the message is empty, and the detail is the SQL
// state. For example, SQL state "23505" with message "duplicate key" gives the text "duplicate
// key: 23505".
BackendError::BackendError(std::string sqlState, std::string message, std::string details, std::string hint,
                           int httpStatus)
    : Error(message.empty() ? sqlState : message, sqlState),
      sqlState_(std::move(sqlState)), message_(std::move(message)), details_(std::move(details)),
      hint_(std::move(hint)), httpStatus_(httpStatus)
{
}

// The code is the error code and the detail is the message, so the text reads "errorCode:
// message".
AuthError::AuthError(int httpStatus, std::string errorCode, std::string message)
    : Error(std::move(errorCode), message), httpStatus_(httpStatus), message_(std::move(message))
{
}

NetworkError::NetworkError(const std::string& detail) : Error("network", detail) {}

TimeoutError::TimeoutError(const std::string& what) : Error("timeout", what) {}

// Network and timeout errors are always out of reach. Auth and backend errors are out of reach
// only for 502, 503 and 504, so 500 or 401 return false. Any other exception type also returns
// false.
bool outOfReach(const std::exception& failure)
{
    const auto unavailable = [](int status) { return status == 502 || status == 503 || status == 504; };
    if (dynamic_cast<const NetworkError*>(&failure) || dynamic_cast<const TimeoutError*>(&failure))
        return true;
    if (const auto* auth = dynamic_cast<const AuthError*>(&failure))
        return unavailable(auth->httpStatus());
    if (const auto* backend = dynamic_cast<const BackendError*>(&failure))
        return unavailable(backend->httpStatus());
    return false;
}

} // namespace pw
