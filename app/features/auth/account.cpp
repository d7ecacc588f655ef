/*
 * Keeps one user's device id and master key in the secure store under per-user slots, and holds
 * the key in memory until lock. load must run before device or the master key are used: it reuses
 * or creates the device id and reads the key. In local mode it creates a random key on first use.
 */
#include "features/auth/account.h"

#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/common/uuid.h"
#include "core/config/device_details.h"
#include "core/security/vault_crypto.h"
#include "platform/secure_store.h"

#include <nlohmann/json.hpp>

namespace pw {

Account::Account(const VaultCrypto& crypto, SecureStore& secureStore, BackendClient* client, std::string userId,
                 const QString& hostName)
    : crypto_(crypto), secureStore_(secureStore), client_(client), userId_(std::move(userId)),
      details_(deviceDetails(hostName))
{
}

// Destruction wipes the in-memory key.
Account::~Account() { lock(); }

ByteView Account::masterKey() const
{
    if (!masterKey_)
        throw StateError("locked");
    return masterKey_->view();
}

QString Account::deviceSlot() const { return QStringLiteral("device.") + QString::fromStdString(userId_); }

QString Account::masterSlot() const { return QStringLiteral("master.") + QString::fromStdString(userId_); }

QCoro::Task<> Account::load()
{
    const auto stored = co_await secureStore_.read(deviceSlot());
    // An empty stored value counts as missing; the id is written back on every load.
    device_ = stored && !stored->empty() ? std::string(stored->text()) : newUuid();
    co_await secureStore_.write(deviceSlot(), SecretBytes::copyOf(device_));

    const auto master = co_await secureStore_.read(masterSlot());
    if (master && !master->empty()) {
        masterKey_ = base64DecodeSecret(master->text());
    } else if (!client_) {
        co_await _save(crypto_.randomKey());
    }
}

QCoro::Task<> Account::_save(SecretBytes key)
{
    // Only 32-byte keys are accepted, and a key is written to the store before it is kept in
    // memory.
    if (key.size() != 32)
        throw FormatError("Master key");
    co_await secureStore_.write(masterSlot(), base64EncodeSecret(key.view()));
    masterKey_ = std::move(key);
}

void Account::lock() { masterKey_.reset(); }

QCoro::Task<> Account::forget()
{
    // The key is dropped before either slot is removed.
    lock();
    co_await secureStore_.remove(masterSlot());
    co_await secureStore_.remove(deviceSlot());
}

} // namespace pw
