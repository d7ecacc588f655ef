#pragma once

#include "client_e2e_support.h"
#include "core/common/clock.h"
#include "core/security/secret_bytes.h"
#include "core/security/vault_crypto.h"
#include "core/sync/list_repository.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace pw::bench {

// The end-to-end support's settings for a server a script started: the devices are given its address, so only the
// sources are needed, for the publishable key.
void useScriptServer();

// A new account with a confirmed address, written straight into the database `connection` (an e-mail would count
// against the server's quota): {"email", "password"}.
Json newAccount(const std::string& connection);

// One installation of the app against the server at `base`, with its lists open once `openLists` ran.
class Node {
public:
    explicit Node(const std::string& base, QString hostName = QStringLiteral("desk"));
    ~Node();

    // The account's first device: signs in and sets up the vault; its recovery words stay in `words`.
    void firstDevice(const Json& account);
    // Another device of the account, unlocked with the recovery words.
    void laterDevice(const Json& account, const SecretBytes& recoveryWords);
    // Opens (or opens again, after `close`) the device's lists over its own store.
    void openLists(bool realtime = true);
    void close();
    bool isOpen() const { return repository_ != nullptr; }

    ListRepository& lists() { return *repository_; }
    const ListRepository& lists() const { return *repository_; }
    const ListViewData* list(const std::string& listId) const;
    const EntryData* item(const std::string& listId, const std::string& itemId) const;
    // Until every queued change has gone out and no cycle runs; false when `limit` passed first.
    bool settle(std::chrono::milliseconds limit);

    e2e::Device device;
    SecretBytes words;

private:
    VaultCrypto crypto_;
    QTemporaryDir dir_;
    SystemClock clock_;
    std::unique_ptr<ListRepository> repository_;
};

} // namespace pw::bench
