#pragma once

#include <stdexcept>
#include <string>

namespace pws {

// An error answer of the auth service: HTTP status, error code and a sentence for people.
class AuthFailure : public std::runtime_error {
public:
    AuthFailure(int status, std::string code, const std::string& message)
        : std::runtime_error(message), status_(status), code_(std::move(code))
    {
    }
    int status() const { return status_; }
    const std::string& code() const { return code_; }

private:
    int status_;
    std::string code_;
};

} // namespace pws
