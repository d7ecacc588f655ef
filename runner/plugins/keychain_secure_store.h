#pragma once

#include "platform/secure_store.h"

// The secure store over the desktop's keyring (Secret Service on Linux, Credential Manager on Windows).
// Never falls back to storing values in the clear.
class KeychainSecureStore : public pw::SecureStore {
public:
    // `service` separates installations (profiles) that share one keyring.
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<pw::SecretBytes>> read(QString key) override;
    QCoro::Task<> write(QString key, pw::SecretBytes value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};
