/*
 * Drives the vault side of Account against a fake vault server that several simulated computers of
 * one account share. Each Device has its own secure store and a backend client wired to that
 * server, so one device can initialize the vault and another can recover from it with the same
 * recovery words. The tests check the calls each device sends, read through each call's p_action.
 * They also check what the server ends up holding and what reaches each device's master-key slot,
 * including that failures leave that slot empty.
 */
#include "core/account/account.h"
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/security/vault_crypto.h"
#include "support/error_code.h"
#include "support/fake_backend_client.h"
#include "support/fake_vault_server.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace pw;
using pw::test::errorOf;
using pw::test::thrownBy;
using pw::test::runTask;

namespace {

const std::string user = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// One computer of the account: its own secure store and backend client.
struct Device {
    // The client is served before the Account is built and loaded, so every call the Account makes
    // reaches the shared server.
    Device(const VaultCrypto& crypto, test::FakeVaultServer& server, const QString& host)
    {
        server.serve(client);
        account = std::make_unique<Account>(crypto, store, &client, user, host);
        runTask(account->load());
    }
    std::string masterSlot() const
    {
        const auto found = store.values().find(account->masterSlot());
        return found == store.values().end() ? "" : std::string(found->second.text());
    }
    Bytes key() const { return Bytes(account->masterKey().begin(), account->masterKey().end()); }
    std::vector<std::string> actions() const
    {
        std::vector<std::string> seen;
        for (const auto& call : client.calls)
            seen.push_back(call.parameters.value("p_action", call.name.toStdString()));
        return seen;
    }

    test::InMemorySecureStore store;
    test::FakeBackendClient client;
    // Declared after store and client, so it is destroyed before the objects it was built over.
    std::unique_ptr<Account> account;
};

class AccountVaultTest : public ::testing::Test {
protected:
    VaultCrypto crypto;
    test::FakeVaultServer server;
    // Drawn once per test, so every device in a test works with the same words.
    SecretBytes words = crypto.recoveryWords();

    std::unique_ptr<Device> firstDevice()
    {
        auto device = std::make_unique<Device>(crypto, server, "desk");
        // A clone is passed so the fixture's own words stay available for later recover calls and
        // envelope checks.
        runTask(device->account->initialize(words.clone()));
        // Cleared so each test sees only the calls made after setup.
        device->client.calls.clear();
        return device;
    }
};

} // namespace

TEST_F(AccountVaultTest, InitializeSendsTheVaultAndKeepsTheKeyTheWordsOpen)
{
    Device desk(crypto, server, "desk");
    runTask(desk.account->initialize(words.clone()));

    // Initialize is a single call with no read beforehand: the whole vault record is sent at once.
    ASSERT_EQ(desk.client.calls.size(), 1u);
    const Json& parameters = desk.client.calls[0].parameters;
    EXPECT_EQ(desk.client.calls[0].name, "pw_vault");
    EXPECT_EQ(parameters["p_device"], desk.account->device());
    EXPECT_EQ(parameters["p_action"], "initialize");
    const Json& data = parameters["p_data"];
    EXPECT_EQ(data["name"], "desk");
    EXPECT_EQ(data["platform"], "linux");
    // These must be the keys derived from the new master key and the user id; recovery later
    // checks a key against them.
    EXPECT_EQ(data["public_keys"], crypto.publicKeys(desk.account->masterKey(), user));
    // Opening the envelope with the words must give back exactly the key kept on the device.
    const SecretBytes opened = crypto.recover(words.text(), data["envelope"], user);
    EXPECT_EQ(Bytes(opened.view().begin(), opened.view().end()), desk.key());
    // The key also reached the store: 44 Base64 characters for 32 bytes.
    EXPECT_EQ(desk.masterSlot().size(), 44u);
}

TEST_F(AccountVaultTest, AFailedInitializeLeavesNothingOnTheDevice)
{
    Device desk(crypto, server, "desk");
    // Every backend call now throws, so the vault never reaches the server.
    desk.client.answer = [](const test::FakeBackendClient::Call&) -> Json { throw NetworkError("offline"); };
    EXPECT_THROW(runTask(desk.account->initialize(words.clone())), NetworkError);
    // Nothing is kept when the send fails: no key in memory and, below, an empty slot.
    EXPECT_FALSE(desk.account->hasMasterKey());
    EXPECT_EQ(desk.masterSlot(), "");
}

TEST_F(AccountVaultTest, RecoverUnlocksAnotherDeviceWithTheWordsAndRegistersIt)
{
    const auto desk = firstDevice();
    Device laptop(crypto, server, "laptop");
    runTask(laptop.account->recover(words.clone()));
    EXPECT_EQ(laptop.key(), desk->key());
    EXPECT_EQ(laptop.masterSlot(), desk->masterSlot());
    // recover_challenge obtains the nonce that the final recover call signs, and only that last
    // call registers the device.
    EXPECT_EQ(laptop.actions(), (std::vector<std::string>{"read", "recover_challenge", "recover"}));
    // A new device proves the master key: the account's signature over the caller, the device and the nonce.
    const Json data = laptop.client.calls[2].parameters["p_data"];
    EXPECT_EQ(data["name"], laptop.account->details()["name"]);
    // server.nonces holds, per device id, the nonce issued to that device.
    EXPECT_EQ(data["nonce"], server.nonces[laptop.account->device()]);
    EXPECT_EQ(data["signature"], crypto.recoveryProof(laptop.account->masterKey(), laptop.account->userId(),
                                                      laptop.account->device(), data["nonce"].get<std::string>()));
    // Registration means the server now lists the laptop's device id.
    EXPECT_TRUE(server.devices.count(laptop.account->device()));
}

TEST_F(AccountVaultTest, RecoverStoresNothingThatIsNotThisAccountsKey)
{
    const auto desk = firstDevice();
    // Saved so that the second case can restore the real vault before the third runs.
    const Json genuine = *server.vault;

    // Words of another vault: the envelope does not open.
    {
        // Each case builds its own laptop inside a block, so it starts with an empty store and
        // call list.
        Device laptop(crypto, server, "laptop");
        // Wrong words fail the envelope's authentication after the read alone, before anything is
        // stored.
        EXPECT_THROW(runTask(laptop.account->recover(crypto.recoveryWords())), CipherAuthError);
        EXPECT_EQ(laptop.actions(), std::vector<std::string>{"read"});
        EXPECT_EQ(laptop.masterSlot(), "");
    }
    // The envelope opens, but to a key that does not make the account's public keys.
    {
        const SecretBytes stranger = crypto.randomKey();
        (*server.vault)["envelope"] = crypto.recoveryEnvelope(words.text(), stranger.view(), user);
        Device laptop(crypto, server, "laptop");
        EXPECT_EQ(errorOf([&] { runTask(laptop.account->recover(words.clone())); }), "Account identity")
            << "a foreign key was accepted";
        EXPECT_EQ(laptop.actions(), std::vector<std::string>{"read"});
        EXPECT_FALSE(laptop.account->hasMasterKey());
        EXPECT_EQ(laptop.masterSlot(), "");
        *server.vault = genuine;
    }
    // No vault at all.
    {
        // Removes the vault record entirely.
        server.vault.reset();
        Device laptop(crypto, server, "laptop");
        EXPECT_EQ(errorOf([&] { runTask(laptop.account->recover(words.clone())); }), "vault_missing")
            << "recovered without a vault";
    }
}

TEST_F(AccountVaultTest, RenewReplacesTheEnvelopeAtTheRecordsRevision)
{
    const auto desk = firstDevice();
    const SecretBytes newWords = crypto.recoveryWords();
    // renew reads the record first and then rotates, quoting the revision it read.
    runTask(desk->account->renew(newWords.clone()));

    EXPECT_EQ(desk->actions(), (std::vector<std::string>{"read", "rotate_recovery"}));
    // The client sends the revision it read, 1; after the rotation the server holds 2.
    EXPECT_EQ(desk->client.calls[1].parameters["p_data"]["revision"], 1);
    EXPECT_EQ((*server.vault)["revision"], 2);
    const SecretBytes opened = crypto.recover(newWords.text(), (*server.vault)["envelope"], user);
    EXPECT_EQ(Bytes(opened.view().begin(), opened.view().end()), desk->key());
    // The old words no longer open the replaced envelope.
    EXPECT_THROW(crypto.recover(words.text(), (*server.vault)["envelope"], user), CipherAuthError);
}

TEST_F(AccountVaultTest, RenewWhileLockedSendsNothing)
{
    const auto desk = firstDevice();
    desk->account->lock();
    EXPECT_EQ(errorOf([&] { runTask(desk->account->renew(crypto.recoveryWords())); }), "locked")
        << "renewed while locked";
    // Only the read went out; no rotate_recovery followed, and the revision is still 1.
    EXPECT_EQ(desk->actions(), std::vector<std::string>{"read"});
    EXPECT_EQ((*server.vault)["revision"], 1);
}

TEST_F(AccountVaultTest, VaultCallsNameThisDeviceAndDefaultToAnEmptyObject)
{
    Device desk(crypto, server, "desk");
    // A fresh server holds no vault, so vaultInfo yields a false value.
    EXPECT_FALSE(runTask(desk.account->vaultInfo()));
    runTask(desk.account->vault("devices"));
    runTask(desk.account->vault("devices", Json()));
    for (const auto& call : desk.client.calls)
        EXPECT_EQ(call.parameters["p_device"], desk.account->device());
    // A missing p_data and an explicit null Json both go out as an empty object, with p_device
    // first.
    EXPECT_EQ(compactJson(desk.client.calls[1].parameters),
              R"({"p_device":")" + desk.account->device() + R"(","p_action":"devices","p_data":{}})");
    EXPECT_EQ(desk.client.calls[2].parameters, desk.client.calls[1].parameters);

    // Refusals pass through unchanged.
    desk.client.answer = [](const test::FakeBackendClient::Call&) -> Json {
        // SQL state, message and status come from the backend and must reach the caller as they
        // are.
        throw BackendError("42501", "device_required", "", "", 403);
    };
    const auto e = thrownBy<BackendError>([&] { runTask(desk.account->vault("devices")); });
    ASSERT_TRUE(e) << "no refusal";
    EXPECT_EQ(e->sqlState(), "42501");
    EXPECT_EQ(e->message(), "device_required");
}

TEST_F(AccountVaultTest, RebindAndTheDeviceReportDescribeThisDevice)
{
    Device desk(crypto, server, "desk");
    server.devices.insert(desk.account->device()); // known to the server: no proof needed while locked
    runTask(desk.account->rebind());
    runTask(desk.account->reportDeviceDetails());
    ASSERT_EQ(desk.client.calls.size(), 2u);
    // rebind sends a recover action that carries only the name and platform, with no nonce or
    // signature.
    EXPECT_EQ(compactJson(desk.client.calls[0].parameters["p_data"]), R"({"name":"desk","platform":"linux"})");
    EXPECT_EQ(desk.client.calls[0].parameters["p_action"], "recover");
    EXPECT_EQ(desk.client.calls[1].name, "pw_update_device_metadata");
    EXPECT_EQ(compactJson(desk.client.calls[1].parameters),
              R"({"p_device":")" + desk.account->device() + R"(","p_model":null,"p_app_version":"0.1.21+22"})");
}

TEST_F(AccountVaultTest, LocalModeNeverReachesForABackend)
{
    test::InMemorySecureStore store;
    Account local(crypto, store, nullptr, "local", "desk");
    runTask(local.load());
    runTask(local.rebind());
    runTask(local.reportDeviceDetails());
    // rebind and reportDeviceDetails return quietly without a backend, but an explicit vault call
    // fails with backend_missing.
    EXPECT_EQ(errorOf([&] { runTask(local.vault("read")); }), "backend_missing") << "a vault call in local mode";
}
