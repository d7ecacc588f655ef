#pragma once

#include "core/common/errors.h"

#include <QCoroTask>
#include <QString>

namespace pw {

// The operating system's own user verification (face, fingerprint or PIN).
class UserVerification {
public:
    virtual ~UserVerification() = default;
    virtual QCoro::Task<bool> isSupported() = 0;
    // True when the user passed, false when they cancelled or were refused. Fails with UserVerificationError when
    // the service itself cannot verify (not available, nobody enrolled, …).
    virtual QCoro::Task<bool> verify(QString reason) = 0;
};

// The verification service's own failure kinds; the app then asks for the account password instead.
class UserVerificationError : public Error {
public:
    using Error::Error;
};

} // namespace pw
