#pragma once

#include "core/security/secret_bytes.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace pw {

// The platform's secure key-value store (device id, master key, auth session). Every value is treated as secret.
// Failures of the store raise errors; a missing key is not a failure.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<SecretBytes>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, SecretBytes value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace pw
