#pragma once

#include "core/common/errors.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace pw {

// The operating system's own user verification (face, fingerprint or PIN).
class UserVerification {
public:
    virtual ~UserVerification() = default;
    virtual QCoro::Task<bool> isSupported() = 0;
    // True when the user passed, false when they cancelled or were refused. Fails with UserVerificationError when
    // the service itself cannot verify (not available, nobody enrolled, …). `reason` names what the check is for;
    // `window` is where the request comes from: a dialog of the check opens over it, in its look and language.
    virtual QCoro::Task<bool> verify(QString reason, QWidget* window) = 0;
};

// The verification service's own failure kinds; the app then asks for the account password instead.
class UserVerificationError : public Error {
public:
    using Error::Error;
};

} // namespace pw
