#pragma once

#include "core/account/account.h"
#include "core/backend/auth_client.h"
#include "core/backend/backend.h"
#include "core/backend/backend_client.h"
#include "core/common/clock.h"
#include "core/common/json.h"
#include "core/config/app_config.h"
#include "core/database/local_store.h"
#include "core/security/vault_crypto.h"
#include "core/sync/list_repository.h"
#include "server_process.h"
#include "support/in_memory_secure_store.h"

#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pw::e2e {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or `limit` passes; answers whether it holds.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s);

// Gives up on a wait that should have ended long ago: the process ends, so a stuck test fails instead of hanging
// with a coroutine still referring to its stack.
[[noreturn]] void stuck(const char* what);

// Runs the task to its end, rethrowing its failure. Every client call has a time limit of its own; `limit` is
// only the backstop.
template <typename T>
T finish(QCoro::Task<T> task, std::chrono::milliseconds limit = 60s)
{
    bool done = false;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [](QCoro::Task<T> inner, bool& over, std::exception_ptr& error) -> QCoro::Task<> {
            try {
                co_await std::move(inner);
            } catch (...) {
                error = std::current_exception();
            }
            over = true;
        };
        auto running = wrapper(std::move(task), done, failure);
        if (!waitUntil([&] { return done; }, limit))
            stuck("a client call");
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        auto wrapper = [](QCoro::Task<T> inner, std::optional<T>& out, bool& over,
                          std::exception_ptr& error) -> QCoro::Task<> {
            try {
                out.emplace(co_await std::move(inner));
            } catch (...) {
                error = std::current_exception();
            }
            over = true;
        };
        auto running = wrapper(std::move(task), result, done, failure);
        if (!waitUntil([&] { return done; }, limit))
            stuck("a client call");
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

// The failure of `task`, or null when it succeeded.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        finish(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// "AuthError 400 invalid_credentials", "BackendError 403 42501 device_required", "NetworkError", … so that a
// wrong failure shows what it was.
std::string describe(const std::exception_ptr& failure);

// Parameters of the vault's "read", a procedure every signed-in account may call from any device.
Json vaultReadParameters();

std::string fixtureBase();
std::string fixtureFile(const char* name);
AppConfig configFor(const std::string& base);

// A new account with a confirmed address: {"email", "password", "user": {"id"}}.
Json confirmedAccount();

// Clears the server's hourly e-mail quota, which the fixture's cluster keeps across runs, before a test that
// needs an e-mail; the per-address interval stays.
void roomForMail();

// The fixture's database, for test set-up that the services offer no way to do (ageing a row); answers the first
// value of the first row, if any.
std::string execSql(const std::string& sql, const std::vector<std::string>& params);

// An access token of the same session as `token` with some claims replaced (the expiry, the sign-in methods),
// signed with the server's secret.
std::string resignedToken(const std::string& token, const Json& changes);


// One installation of the app: its own keyring (and so its own device id), backend client and account.
class Device {
public:
    explicit Device(std::string base = fixtureBase(), QString hostName = QStringLiteral("desk"));
    ~Device();

    // A new Backend over the same keyring, as after a restart of the app.
    void start();
    void stop();
    void signIn(const Json& account);
    // The account as seen from this device, its device id read from (or created in) the keyring.
    Account& open();

    Backend& backend() { return *backend_; }
    AuthClient& auth() { return backend_->auth(); }
    BackendClient& rpc() { return backend_->rpc(); }
    Account& account() { return *account_; }
    test::InMemorySecureStore& store() { return store_; }
    const AppConfig& config() const { return config_; }

    // The stored session text, and replacing it (what a later start resumes).
    Json storedSession();
    void storeSession(const Json& session);

private:
    AppConfig config_;
    QString hostName_;
    test::InMemorySecureStore store_;
    SystemClock clock_;
    VaultCrypto crypto_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<Account> account_;
};

// Replaces the device's stored access token and starts the app again, which then uses that token.
void restartWithToken(Device& device, const std::string& token);

// A pemberwick-server of the test's own on a free loopback port, against the fixture's cluster and secret, so it
// can be killed and started again without disturbing other tests.
class OwnServer {
public:
    // `settings`: environment variables that differ from the fixture's server.
    explicit OwnServer(const std::map<QString, QString>& settings = {});

    void start() { process_.start(); }
    // SIGKILL: the server gets no chance to close anything politely.
    void kill() { process_.kill(); }
    std::string base() const { return process_.base(); }

private:
    QTemporaryDir dir_; // its mail
    ServerProcess process_;
};

// One installation with its lists open.
class Node {
public:
    explicit Node(const std::string& base = fixtureBase()) : device(base) {}
    ~Node() { close(); }

    // A new account's first device: signs in and sets up the vault.
    void firstDevice(const Json& account)
    {
        device.signIn(account);
        device.open();
        words = crypto.recoveryWords();
        finish(device.account().initialize(words.clone()));
    }
    // Another device of the account, unlocked with the recovery words.
    void laterDevice(const Json& account, const SecretBytes& recoveryWords)
    {
        device.signIn(account);
        device.open();
        finish(device.account().recover(recoveryWords.clone()));
    }
    void openLists(bool realtime = true)
    {
        auto store = finish(LocalStore::forAccount(dir.path(), device.account().userId()));
        repository = std::make_unique<ListRepository>(device.account(), std::move(store), clock,
                                                      realtime ? &device.backend().realtime() : nullptr);
        finish(repository->start());
    }
    void close()
    {
        if (repository)
            finish(repository->close());
        repository.reset();
    }

    ListRepository& lists() { return *repository; }
    const ListViewData* list(const std::string& name) const
    {
        for (const auto& l : repository->lists()) {
            if ((*l.list)["name"] == name)
                return &l;
        }
        return nullptr;
    }
    const EntryData* item(const std::string& listName, const std::string& itemName) const
    {
        const ListViewData* l = list(listName);
        if (!l)
            return nullptr;
        for (const auto& i : l->items) {
            if ((*i.entry)["name"] == itemName)
                return &i;
        }
        return nullptr;
    }
    std::string userId() { return device.account().userId(); }
    Json publicKeys() { return crypto.publicKeys(device.account().masterKey(), userId()); }

    Device device;
    VaultCrypto crypto;
    SecretBytes words;
    QTemporaryDir dir;
    SystemClock clock;
    std::unique_ptr<ListRepository> repository;
};

} // namespace pw::e2e
