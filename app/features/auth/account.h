#pragma once

#include "core/common/json.h"
#include "core/security/secret_bytes.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <string>

namespace pw {

class BackendClient;
class SecureStore;
class VaultCrypto;

// The signed-in user as seen from this device: user id, device id and details, and the master key while the vault
// is unlocked. The master key is wiped by `lock` and never leaves this object except as a view.
class Account {
public:
    // `client` is null in local mode, where the user id is "local".
    Account(const VaultCrypto& crypto, SecureStore& secureStore, BackendClient* client, std::string userId,
            const QString& hostName);
    ~Account();
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    const VaultCrypto& crypto() const { return crypto_; }
    BackendClient* client() const { return client_; }
    const std::string& userId() const { return userId_; }
    const Json& details() const { return details_; }
    const std::string& device() const { return device_; }
    bool hasMasterKey() const { return masterKey_.has_value(); }
    // Fails with StateError "locked" while the vault is locked.
    ByteView masterKey() const;

    // Reads (and creates) the device id and reads the master key if stored; in local mode creates the key on first
    // use.
    QCoro::Task<> load();
    QCoro::Task<> _save(SecretBytes key);
    void lock();
    QCoro::Task<> forget();

    QString deviceSlot() const;
    QString masterSlot() const;

private:
    const VaultCrypto& crypto_;
    SecureStore& secureStore_;
    BackendClient* client_;
    std::string userId_;
    Json details_;
    std::string device_;
    std::optional<SecretBytes> masterKey_;
};

} // namespace pw
