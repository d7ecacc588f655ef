#pragma once

#include "core/account/account.h"
#include "core/common/base64.h"
#include "core/database/local_store.h"
#include "core/security/vault_crypto.h"
#include "core/sync/list_keys.h"
#include "core/sync/list_repository.h"
#include "support/fake_backend_client.h"
#include "support/fake_clock.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace pw::test {

// An account with its store and repository in a temporary folder; local mode unless a backend client is given.
class RepositoryFixture {
public:
    explicit RepositoryFixture(bool withBackend = false)
        : userId(withBackend ? "7c9e6679-7425-40de-944b-e07fc1f90ae7" : "local")
    {
        if (withBackend)
            client = std::make_unique<FakeBackendClient>();
        open();
    }
    // A further device of `first`'s account: the same user and master key, a store of its own, a backend.
    struct OtherDevice {
        const RepositoryFixture& of;
    };
    explicit RepositoryFixture(OtherDevice device)
        : userId(device.of.userId), masterKey(SecretBytes::copyOf(device.of.masterKey.view()))
    {
        client = std::make_unique<FakeBackendClient>();
        open();
    }
    ~RepositoryFixture() { close(); }

    void open()
    {
        account = std::make_unique<Account>(crypto, secureStore, client.get(), userId, QStringLiteral("desk"));
        runTask(account->load());
        if (!account->hasMasterKey())
            runTask(account->_save(SecretBytes::copyOf(masterKey.view())));
        repository = std::make_unique<ListRepository>(*account, runTask(LocalStore::forAccount(dir.path(), userId)),
                                                      clock, nullptr, retry);
        runTask(repository->start());
    }
    void close()
    {
        if (repository)
            runTask(repository->close());
        repository.reset();
        account.reset();
    }
    void restart()
    {
        close();
        open();
    }
    // A second connection to the store, for seeding what a server would have sent.
    std::unique_ptr<LocalStore> rawStore() { return runTask(LocalStore::forAccount(dir.path(), userId)); }

    const ListViewData& list(const std::string& name) const
    {
        for (const auto& l : repository->lists()) {
            if ((*l.list)["name"] == name)
                return l;
        }
        throw std::runtime_error("no list named " + name);
    }
    static const EntryData& item(const ListViewData& list, const std::string& name)
    {
        for (const auto& i : list.items) {
            if ((*i.entry)["name"] == name)
                return i;
        }
        throw std::runtime_error("no item named " + name);
    }

    QTemporaryDir dir;
    VaultCrypto crypto;
    InMemorySecureStore secureStore;
    FakeClock clock;
    // A cycle that cannot reach the backend is tried again only when a test asks, unless it sets shorter waits.
    Backoff retry{std::chrono::hours(1), std::chrono::hours(1)};
    std::unique_ptr<FakeBackendClient> client;
    std::string userId;
    SecretBytes masterKey = crypto.randomKey();
    std::unique_ptr<Account> account;
    std::unique_ptr<ListRepository> repository;
};

} // namespace pw::test
