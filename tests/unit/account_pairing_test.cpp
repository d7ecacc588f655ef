/*
 * Tests pairing a second device to an account: the new device requests approval and receives a
 * pairing code, an approver holding the master key inspects and approves it, and the new device
 * claims the sealed key. Each Device wraps an Account with its own in-memory secure store and a
 * fake backend client, all served by one shared FakeVaultServer, so both devices see the same
 * pairing requests and device list. The fixture initializes the approver's vault, requests
 * approval from the laptop and then clears both call logs, so each test sees only its own backend
 * actions.
 */
#include "core/account/account.h"
#include "core/account/pairing_code.h"
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/common/uuid.h"
#include "core/security/vault_crypto.h"
#include "support/fake_backend_client.h"
#include "support/fake_vault_server.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace pw;
using pw::test::runTask;

namespace {

// The one user id that both devices sign in with; a decoded pairing code must carry it.
const std::string user = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

struct Device {
    Device(const VaultCrypto& crypto, test::FakeVaultServer& server, const QString& host,
           const std::string& userId = user)
    {
        // The client is wired to the shared server before the account is created and loaded.
        server.serve(client);
        account = std::make_unique<Account>(crypto, store, &client, userId, host);
        runTask(account->load());
    }
    std::vector<std::string> actions() const
    {
        std::vector<std::string> seen;
        for (const auto& call : client.calls)
            seen.push_back(call.parameters.value("p_action", ""));
        return seen;
    }
    bool sent(const std::string& action) const
    {
        const auto all = actions();
        return std::find(all.begin(), all.end(), action) != all.end();
    }
    bool stored() const { return store.values().count(account->masterSlot()) > 0; }
    Bytes key() const { return Bytes(account->masterKey().begin(), account->masterKey().end()); }

    test::InMemorySecureStore store;
    test::FakeBackendClient client;
    std::unique_ptr<Account> account;
};

// Returns the code of an error of type E, or "no failure" if nothing is thrown; errors of other
// types propagate and fail the test.
template <typename E>
std::string failure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& e) {
        return e.code();
    }
    return "no failure";
}

// An approver with the account's vault and a new device that asked to join.
class PairingTest : public ::testing::Test {
protected:
    PairingTest()
    {
        runTask(desk.account->initialize(crypto.recoveryWords()));
        code = QString::fromStdString(runTask(laptop.account->requestApproval()));
        desk.client.calls.clear();
        laptop.client.calls.clear();
    }

    VaultCrypto crypto;
    test::FakeVaultServer server;
    // Declared after crypto and server, so both exist before each Device constructor uses them.
    Device desk{crypto, server, "desk"};
    Device laptop{crypto, server, "laptop"};
    QString code;
};

} // namespace

TEST_F(PairingTest, ASecondDeviceReceivesTheMasterKeyOnceApproved)
{
    const PairingParts parts = decodePairingCode(code);
    EXPECT_EQ(code.size(), 224);
    EXPECT_EQ(parts.userId, user);
    EXPECT_EQ(parts.deviceId, laptop.account->device());
    EXPECT_TRUE(isValidUuid(parts.requestId));
    const Json& request = server.pairings.at(parts.requestId);
    EXPECT_EQ(request["name"], "laptop");
    EXPECT_EQ(request["platform"], "linux");
    EXPECT_EQ(request["challenge"], pairingChallenge(parts));

    // A claim made before approval returns false and must leave no key behind.
    EXPECT_FALSE(runTask(laptop.account->claim(code)));
    EXPECT_FALSE(laptop.account->hasMasterKey());

    const Json pending = runTask(desk.account->inspectApproval(code));
    EXPECT_EQ(pending["name"], "laptop");
    EXPECT_EQ(pending["platform"], "linux");
    runTask(desk.account->approve(code));
    // inspectApproval makes one lookup, and approve makes a second lookup before sending the
    // approval.
    EXPECT_EQ(desk.actions(), (std::vector<std::string>{"lookup_approval", "lookup_approval", "approve"}));

    EXPECT_TRUE(runTask(laptop.account->claim(code)));
    EXPECT_EQ(laptop.key(), desk.key());
    EXPECT_TRUE(laptop.stored());
    // The first poll comes from the unapproved claim above, the second from this one, which then
    // reads the envelope and confirms with claim.
    EXPECT_EQ(laptop.actions(), (std::vector<std::string>{"poll", "poll", "read", "claim"}));
    EXPECT_TRUE(server.devices.count(laptop.account->device()));
}

TEST_F(PairingTest, ARequestTheSessionMayNotMakeAsksForAFreshSignIn)
{
    laptop.client.answer = [](const test::FakeBackendClient::Call&) -> Json {
        throw BackendError("42501", "recent sign-in required", "", "", 403);
    };
    // A 403 asking for a recent sign-in becomes the StateError pairing_session, while other
    // backend errors such as rate_limit pass through unchanged.
    EXPECT_EQ(failure<StateError>([&] { runTask(laptop.account->requestApproval()); }), "pairing_session");

    laptop.client.answer = [](const test::FakeBackendClient::Call&) -> Json {
        throw BackendError("P0001", "rate_limit", "", "", 400);
    };
    EXPECT_EQ(failure<BackendError>([&] { runTask(laptop.account->requestApproval()); }), "rate_limit");
}

TEST_F(PairingTest, CodesOfAnotherAccountOrAnotherDeviceAreRefusedBeforeAnyCall)
{
    const std::string other = "0b8e5f4c-3a1d-4c2b-9e7f-6d5a4b3c2d1e";
    PairingParts foreign = decodePairingCode(code);
    foreign.userId = other;
    const QString foreignCode = QString::fromStdString(pairingCode(foreign));
    EXPECT_EQ(failure<FormatError>([&] { runTask(desk.account->inspectApproval(foreignCode)); }),
              "pairing_other_account");
    EXPECT_EQ(failure<FormatError>([&] { runTask(desk.account->approve(foreignCode)); }), "pairing_other_account");
    EXPECT_EQ(failure<FormatError>([&] { runTask(laptop.account->claim(foreignCode)); }), "pairing_other_account");

    Device tablet(crypto, server, "tablet");
    // Same user but another device: the code names the laptop, so the tablet is refused.
    EXPECT_EQ(failure<FormatError>([&] { runTask(tablet.account->claim(code)); }), "Target device");
    EXPECT_EQ(failure<FormatError>([&] { runTask(desk.account->approve(QStringLiteral("garbage"))); }),
              "pairing_code_invalid");

    // Every refusal above happens locally, before any backend call.
    EXPECT_TRUE(desk.client.calls.empty());
    EXPECT_TRUE(laptop.client.calls.empty());
    EXPECT_TRUE(tablet.client.calls.empty());
}

TEST_F(PairingTest, ACodeWithAnotherSecretIsRefusedBeforeAnythingIsSealed)
{
    PairingParts altered = decodePairingCode(code);
    // A fresh random secret no longer matches the challenge stored with the request, so inspection
    // and approval both refuse the code.
    altered.secret = base64EncodeSecret(SecretBytes::random(32).view());
    const QString alteredCode = QString::fromStdString(pairingCode(altered));
    EXPECT_EQ(failure<FormatError>([&] { runTask(desk.account->inspectApproval(alteredCode)); }),
              "pairing_code_invalid");
    EXPECT_EQ(failure<FormatError>([&] { runTask(desk.account->approve(alteredCode)); }), "pairing_code_invalid");
    EXPECT_FALSE(desk.sent("approve"));
    // No envelope was stored, so nothing was sealed for the new device.
    EXPECT_TRUE(server.pairings.begin()->second["envelope"].is_null());
}

TEST_F(PairingTest, ALockedApproverLooksTheRequestUpButSendsNoKey)
{
    desk.account->lock();
    // The lookup still happens, but approve is never sent without the key.
    EXPECT_EQ(failure<StateError>([&] { runTask(desk.account->approve(code)); }), "locked");
    EXPECT_EQ(desk.actions(), std::vector<std::string>{"lookup_approval"});
}

TEST_F(PairingTest, AnUnregisteredApproverRegistersAgainOnceButOnlyWhileUnlocked)
{
    // Unlocked: one rebind, then the lookup succeeds.
    server.devices.erase(desk.account->device());
    EXPECT_EQ(runTask(desk.account->inspectApproval(code))["name"], "laptop");
    // The first refusal triggers one rebind through recover_challenge and recover, and then the
    // lookup is retried.
    EXPECT_EQ(desk.actions(), (std::vector<std::string>{"lookup_approval", "recover_challenge", "recover", "lookup_approval"}));
    // calls[2] is the recover call, which must send the device's current name.
    EXPECT_EQ(desk.client.calls[2].parameters["p_data"]["name"], desk.account->details()["name"]);

    // A server that keeps refusing: the second refusal passes on, no second rebind.
    desk.client.calls.clear();
    // Lookups are always refused from now on, while every other action goes to the shared server.
    desk.client.answer = [this](const test::FakeBackendClient::Call& call) -> Json {
        if (call.parameters["p_action"] == "lookup_approval")
            throw BackendError("42501", "device_required", "", "", 403);
        return server.answer(call);
    };
    EXPECT_EQ(failure<BackendError>([&] { runTask(desk.account->inspectApproval(code)); }), "device_required");
    EXPECT_EQ(desk.actions(), (std::vector<std::string>{"lookup_approval", "recover_challenge", "recover", "lookup_approval"}));

    // Locked: the refusal passes on at once.
    desk.client.calls.clear();
    desk.account->lock();
    EXPECT_EQ(failure<BackendError>([&] { runTask(desk.account->inspectApproval(code)); }), "device_required");
    // Locked, the approver does not attempt a rebind.
    EXPECT_EQ(desk.actions(), std::vector<std::string>{"lookup_approval"});
}

TEST_F(PairingTest, AKeyThatIsNotTheAccountsIsNeitherClaimedNorStored)
{
    // Something sealed a foreign key for the new device under the right pairing key.
    const PairingParts parts = decodePairingCode(code);
    const SecretBytes pairing = pairingKey(crypto, parts);
    const SecretBytes stranger = crypto.randomKey();
    // The envelope uses the correct pairing key and context, so the laptop can open it and must
    // then reject the key itself.
    server.pairings.at(parts.requestId)["envelope"] =
        crypto.seal(stranger.view(), pairing.view(), "device-master", {parts.userId, parts.requestId, parts.deviceId});

    EXPECT_EQ(failure<FormatError>([&] { runTask(laptop.account->claim(code)); }), "Account identity");
    // The rejection comes before the claim is confirmed to the server.
    EXPECT_FALSE(laptop.sent("claim"));
    EXPECT_FALSE(laptop.account->hasMasterKey());
    EXPECT_FALSE(laptop.stored());
}

TEST_F(PairingTest, AnExpiredRequestReachesTheWaitingDeviceUnchanged)
{
    laptop.client.answer = [](const test::FakeBackendClient::Call&) -> Json {
        throw BackendError("P0001", "approval_expired", "", "", 400);
    };
    // The backend error keeps its code on the way to the waiting device.
    EXPECT_EQ(failure<BackendError>([&] { runTask(laptop.account->claim(code)); }), "approval_expired");
}
