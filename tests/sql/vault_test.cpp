/*
 * Tests the vault procedure against the live test cluster: creating the vault on a first device,
 * replacing the recovery envelope against the revision read, registering devices through recovery,
 * and listing, renaming and revoking devices, plus how often last_seen moves. Each test makes its
 * own accounts through Backend, so no rows are shared between tests. Many checks read tables
 * directly through row() or db() to see what a procedure wrote, and some backdate rows there to
 * avoid waiting. A recovery proof is the text "<device>:<nonce>" that Backend passes on as what
 * the gateway vouched for.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pwtest;

namespace {

// A sealed envelope with an added salt member, the shape in which the recovery envelope is stored
// and read back.
json recoveryEnvelope(const std::string& content)
{
    json value = envelope(content);
    value["salt"] = "c2FsdA==";
    return value;
}

} // namespace

TEST(Vault, TheFirstDeviceCreatesTheVaultOnce)
{
    Backend backend;
    const Caller account = backend.newUser();
    // A user with no vault yet reads null rather than an error.
    EXPECT_TRUE(backend.vault(account, "read").is_null());

    const json keys = publicKeys();
    const json data = { { "name", "laptop" }, { "platform", "linux" }, { "envelope", recoveryEnvelope("master") },
        { "public_keys", keys } };
    // initialize answers null and leaves the vault at revision 1, which the snapshot reports as
    // well.
    EXPECT_TRUE(backend.vault(account, "initialize", data).is_null());
    EXPECT_EQ(backend.vault(account, "read"),
        json({ { "envelope", recoveryEnvelope("master") }, { "public_keys", keys }, { "revision", 1 } }));
    EXPECT_EQ(backend.snapshot(account)["revision"], 1);

    // Once the vault exists, a second initialize is refused even from another device of the same
    // account.
    EXPECT_EQ(outcome([&] { backend.vault(account.on(newUuid()), "initialize", data); }), "P0001 version_conflict");
}

TEST(Vault, NewRecoveryWordsReplaceTheEnvelopeAgainstTheRevisionRead)
{
    Backend backend;
    const Caller account = backend.newAccount();
    // Revision 1 is the one a new account's vault holds, so this change succeeds and moves the
    // vault to revision 2.
    const json change = { { "revision", 1 }, { "envelope", recoveryEnvelope("second") } };
    backend.vault(account, "rotate_recovery", change);

    const json vault = backend.vault(account, "read");
    EXPECT_EQ(vault["revision"], 2);
    EXPECT_EQ(vault["envelope"], recoveryEnvelope("second"));
    // Replaying the same change still names revision 1, now stale, so it conflicts.
    EXPECT_EQ(outcome([&] { backend.vault(account, "rotate_recovery", change); }), "P0001 version_conflict");
}

TEST(Vault, RecoverRegistersTheDeviceButNeverRevivesARevokedOne)
{
    Backend backend;
    const Caller account = backend.newAccount();
    const Caller other = backend.newAccount();
    const std::string device = newUuid();
    // The spaces around the name show that recover trims it to "desk".
    const json details = { { "name", " desk " }, { "platform", "windows" } };

    backend.recoverWithProof(account.on(device), details);
    const json registered = backend.row("pw_devices", "id = $1", { device });
    EXPECT_EQ(registered["user_id"], account.user);
    EXPECT_EQ(registered["name"], "desk");
    EXPECT_EQ(registered["platform"], "windows");
    // The newly registered device passes the device check that snapshot makes.
    EXPECT_EQ(outcome([&] { backend.snapshot(account.on(device)); }), "ok");

    backend.vault(account, "revoke", { { "id", device } });
    // For this already known device, recover without any proof still answers ok, yet the row keeps
    // revoked_at and snapshot stays refused.
    EXPECT_EQ(outcome([&] { backend.vault(account.on(device), "recover", details); }), "ok");
    EXPECT_FALSE(backend.row("pw_devices", "id = $1", { device })["revoked_at"].is_null());
    EXPECT_EQ(outcome([&] { backend.snapshot(account.on(device)); }), "42501 device_required");

    // A device id that belongs to another account cannot be taken over by recovery.
    EXPECT_EQ(outcome([&] { backend.vault(other.on(account.device), "recover", details); }), "P0001 invalid_device");
}

TEST(Vault, ANewDeviceRecoversOnlyWithProofForItsOwnFreshChallenge)
{
    Backend backend;
    const Caller account = backend.newAccount();
    const json details = { { "name", "desk" }, { "platform", "linux" } };
    // Each recover_challenge call issues a fresh nonce for the calling device, which is why the
    // "older nonce" case fails.
    const auto challenge = [&](const Caller& c) { return backend.vault(c, "recover_challenge")["nonce"].get<std::string>(); };
    struct Case {
        const char* name;
        std::function<std::string(const Caller&)> proof; // what the gateway vouched for
        const char* outcome;
    };
    // Only the device's own latest, unexpired nonce is accepted; "no proof" still asks for a
    // challenge, so the missing proof alone is what fails.
    const Case cases[] = {
        { "no proof", [&](const Caller& c) { challenge(c); return std::string(); }, "P0001 proof_invalid" },
        { "no challenge", [&](const Caller& c) { return c.device + ":made-up"; }, "P0001 proof_invalid" },
        { "an older nonce", [&](const Caller& c) { const std::string old = challenge(c); challenge(c); return c.device + ":" + old; }, "P0001 proof_invalid" },
        { "another device's proof", [&](const Caller& c) { return account.device + ":" + challenge(c); }, "P0001 proof_invalid" },
        { "an expired challenge",
            [&](const Caller& c) {
                const std::string nonce = challenge(c);
                // Moves the expiry one second into the past rather than waiting for it.
                backend.db().run("update pw_recovery_challenges set expires_at = now() - interval '1 second' where device_id = $1", { c.device });
                return c.device + ":" + nonce;
            },
            "P0001 proof_invalid" },
        { "its own fresh challenge", [&](const Caller& c) { return c.device + ":" + challenge(c); }, "ok" },
    };
    for (const auto& c : cases) {
        // A new device id per case, so challenges left by earlier cases cannot interfere.
        const Caller device = account.on(newUuid());
        const std::string proof = c.proof(device);
        EXPECT_EQ(outcome([&] { backend.vault(device, "recover", details, proof); }), c.outcome) << c.name;
        // The device row exists exactly when the call succeeded: a refused proof registers
        // nothing.
        EXPECT_EQ(backend.row("pw_devices", "id = $1", { device.device }).is_null(), std::string(c.outcome) != "ok") << c.name;
    }
    // A nonce is spent by the registration it allowed.
    const Caller first = account.on(newUuid());
    backend.recoverWithProof(first, details);
    // After registering, the device has no challenge row left, so its nonce cannot be used a
    // second time.
    EXPECT_TRUE(backend.row("pw_recovery_challenges", "device_id = $1", { first.device }).is_null());
}

TEST(Vault, DevicesAreListedOldestFirstWithTheirDetails)
{
    Backend backend;
    const Caller account = backend.newAccount();
    const std::string second = backend.addDevice(account);
    // The metadata lands on the calling device, the first one, as devices[0] shows below.
    backend.updateDeviceMetadata(account, Value("Desktop"), Value("0.1.21+22"));
    backend.vault(account, "revoke", { { "id", second } });

    // Revoked devices stay in the list with revoked_at set; the first device comes first.
    const json devices = backend.vault(account, "devices");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]["id"], account.device);
    EXPECT_EQ(devices[0]["name"], "first device");
    EXPECT_EQ(devices[0]["platform"], "linux");
    EXPECT_EQ(devices[0]["model"], "Desktop");
    EXPECT_EQ(devices[0]["app_version"], "0.1.21+22");
    EXPECT_TRUE(devices[0]["revoked_at"].is_null());
    EXPECT_EQ(devices[1]["id"], second);
    EXPECT_FALSE(devices[1]["revoked_at"].is_null());
    // Timestamps come back as JSON strings.
    for (const char* key : { "created_at", "last_seen" })
        EXPECT_TRUE(devices[0][key].is_string()) << key;
}

TEST(Vault, RenameTrimsTheNameOfTheCallingDevice)
{
    Backend backend;
    const Caller account = backend.newAccount();
    const std::string other = backend.addDevice(account);
    struct Case {
        std::string name;
        const char* expected;
    };
    // Names are trimmed; whitespace only counts as empty and is refused, and the length limit lets
    // exactly 100 characters through but not 101.
    const Case cases[] = {
        { "  Kitchen  ", "ok" },
        { "   ", "P0001 invalid_data" },
        { std::string(101, 'x'), "P0001 invalid_data" },
        { std::string(100, 'y'), "ok" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] { backend.vault(account, "rename", { { "name", c.name } }); }), c.expected) << c.name;
    // A successful rename answers JSON null.
    EXPECT_EQ(backend.vault(account, "rename", { { "name", "Kitchen" } }), nullptr);
    EXPECT_EQ(backend.row("pw_devices", "id = $1", { account.device })["name"], "Kitchen");
    // The other device keeps its name: rename touches only the calling device.
    EXPECT_EQ(backend.row("pw_devices", "id = $1", { other })["name"], "another device");
}

TEST(Vault, RevokeBlocksAnotherDeviceOfTheCallerAndSignalsIt)
{
    Backend backend;
    const Caller account = backend.newAccount();
    const Caller stranger = backend.newAccount();
    const std::string other = backend.addDevice(account);
    const long long revision = backend.revision(account.user);

    // The calling device cannot revoke itself.
    EXPECT_EQ(outcome([&] { backend.vault(account, "revoke", { { "id", account.device } }); }),
        "P0001 invalid_device");
    // An unknown id and another account's device both answer gone alike.
    EXPECT_EQ(outcome([&] { backend.vault(account, "revoke", { { "id", newUuid() } }); }), "P0001 gone");
    EXPECT_EQ(outcome([&] { backend.vault(account, "revoke", { { "id", stranger.device } }); }), "P0001 gone");
    EXPECT_EQ(outcome([&] { backend.vault(account, "revoke", { { "id", other } }); }), "ok");
    // A revocation raises the account's revision by exactly one, the signal other devices can see.
    EXPECT_EQ(backend.revision(account.user), revision + 1);

    // Once revoked, the device is refused with 42501 for each of these actions, whatever data it
    // sends.
    for (const char* action : { "devices", "revoke", "rename" })
        EXPECT_EQ(outcome([&] { backend.vault(account.on(other), action, { { "id", account.device } }); }),
            "42501 device_required")
            << action;
}

TEST(Vault, ACheckedDeviceIsSeenAtMostOnceAMinute)
{
    Backend backend;
    const Caller account = backend.newAccount();
    // Thirty seconds is under a minute, so the snapshot leaves last_seen as it was.
    backend.db().run("update pw_devices set last_seen = now() - interval '30 seconds' where id = $1", { account.device });
    const json recent = backend.row("pw_devices", "id = $1", { account.device })["last_seen"];
    backend.snapshot(account);
    EXPECT_EQ(backend.row("pw_devices", "id = $1", { account.device })["last_seen"], recent);

    // Sixty-one seconds is over a minute, so the next checked call sets last_seen to about now;
    // the five-second window allows for the time the test takes.
    backend.db().run("update pw_devices set last_seen = now() - interval '61 seconds' where id = $1", { account.device });
    backend.snapshot(account, backend.revision(account.user));
    EXPECT_EQ(backend.db().value("select (last_seen > now() - interval '5 seconds')::text from pw_devices where id = $1",
                  { account.device }),
        "true");
}
