#pragma once

#include <stdexcept>
#include <string>

namespace pw {

// Every failure of the app is one of these; `code()` is the short text that `problem` maps to a sentence.
class Error : public std::runtime_error {
public:
    explicit Error(std::string code, const std::string& detail = {});
    const std::string& code() const noexcept { return code_; }

private:
    std::string code_;
};

// "locked", "closed", "sync_pending", "url_unavailable", …
class StateError : public Error {
public:
    using Error::Error;
};

// Malformed input: "Envelope size", "Expected 24 BIP39 words", "pairing_code_invalid", …
class FormatError : public Error {
public:
    using Error::Error;
};

// An AES-GCM tag or sealed box that does not verify: wrong key, context or altered bytes.
class CipherAuthError : public Error {
public:
    CipherAuthError();
};

// An error answer of a remote procedure.
class BackendError : public Error {
public:
    BackendError(std::string sqlState, std::string message, std::string details, std::string hint, int httpStatus);
    const std::string& sqlState() const noexcept { return sqlState_; }
    const std::string& message() const noexcept { return message_; }
    const std::string& details() const noexcept { return details_; }
    const std::string& hint() const noexcept { return hint_; }
    int httpStatus() const noexcept { return httpStatus_; }

private:
    std::string sqlState_, message_, details_, hint_;
    int httpStatus_;
};

// An error answer of the auth service; its text names the error code.
class AuthError : public Error {
public:
    AuthError(int httpStatus, std::string errorCode, std::string message);
    int httpStatus() const noexcept { return httpStatus_; }
    const std::string& message() const noexcept { return message_; }

private:
    int httpStatus_;
    std::string message_;
};

class NetworkError : public Error {
public:
    explicit NetworkError(const std::string& detail);
};

class TimeoutError : public Error {
public:
    explicit TimeoutError(const std::string& what);
};

// Whether the failure says the service could not be reached: no connection, no answer in time, or a gateway or
// service answering that it is unavailable (502, 503, 504). Not a refusal, nor a fault of the service.
bool outOfReach(const std::exception& failure);

} // namespace pw
