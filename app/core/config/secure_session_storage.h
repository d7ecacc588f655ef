#pragma once

#include "core/security/secret_bytes.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace pw {

class SecureStore;

// The auth client's session store: one serialized session text under one key of the secure store.
class SecureSessionStorage {
public:
    SecureSessionStorage(SecureStore& store, QString storageKey);

    const QString& storageKey() const { return storageKey_; }

    QCoro::Task<> initialize();
    QCoro::Task<bool> hasAccessToken();
    QCoro::Task<std::optional<SecretBytes>> accessToken();
    QCoro::Task<> persistSession(SecretBytes sessionText);
    QCoro::Task<> removePersistedSession();

private:
    SecureStore& store_;
    QString storageKey_;
};

} // namespace pw
