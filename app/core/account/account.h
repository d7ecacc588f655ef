#pragma once

#include "core/common/json.h"
#include "core/security/secret_bytes.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace pw {

class BackendClient;
class SecureStore;
class VaultCrypto;
struct PairingParts;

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

    static constexpr std::chrono::milliseconds vaultLimit { 10000 };
    static constexpr std::chrono::milliseconds rebindLimit { 7000 };

    // The vault procedure `pw_vault` for this device; `data` null sends an empty object. Backend refusals pass on
    // unchanged. Fails with StateError "backend_missing" in local mode.
    QCoro::Task<Json> vault(
        std::string action, Json data = Json::object(), std::chrono::milliseconds timeLimit = vaultLimit);
    // The account's vault record, or nothing when the account has none yet.
    QCoro::Task<std::optional<Json>> vaultInfo(std::chrono::milliseconds timeLimit = vaultLimit);
    // Creates the vault as its first device: a new master key, stored only once the server accepted it.
    QCoro::Task<> initialize(SecretBytes words);
    // Unlocks this device with the recovery words and registers it again.
    QCoro::Task<> recover(SecretBytes words);
    // Fails with FormatError "Account identity" unless `candidate` yields the account's public keys.
    void _verify(ByteView candidate, const Json& keys) const;
    // Registers this device for the account again, with proof of the master key while it is unlocked; nothing in
    // local mode.
    QCoro::Task<> rebind(std::chrono::milliseconds timeLimit = rebindLimit);
    QCoro::Task<> _rebind(ByteView master, std::chrono::milliseconds timeLimit);
    // Replaces the recovery envelope so that only the new words open the vault.
    QCoro::Task<> renew(SecretBytes words);
    // Model (none on the desktop) and app version of this device; nothing in local mode.
    QCoro::Task<> reportDeviceDetails();

    // Pairing, new device: publishes a request and answers the code to show.
    QCoro::Task<std::string> requestApproval();
    // Pairing, new device: true once the master key arrived, checked and stored; false while not approved.
    QCoro::Task<bool> claim(QString code);
    // Pairing, approver: the pending request {"name", "platform", "challenge"} after checking it belongs to the code.
    QCoro::Task<Json> inspectApproval(QString code);
    Json _checkedApproval(const PairingParts& parts, Json answer) const;
    // Pairing, approver: seals the master key for the new device and hands it to the server.
    QCoro::Task<> approve(QString code);
    PairingParts _decodeCode(const QString& code) const;
    std::string _challenge(const PairingParts& parts) const;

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
