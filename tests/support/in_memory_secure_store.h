#pragma once

#include "platform/secure_store.h"

#include <map>

namespace pw::test {

// A secure store that keeps its values in memory; `failing` makes every call fail like a broken keyring.
class InMemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<SecretBytes>> read(QString key) override;
    QCoro::Task<> write(QString key, SecretBytes value) override;
    QCoro::Task<> remove(QString key) override;

    bool failing = false;
    const std::map<QString, SecretBytes>& values() const { return values_; }

private:
    std::map<QString, SecretBytes> values_;
};

} // namespace pw::test
