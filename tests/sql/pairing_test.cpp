/*
 * Tests device pairing through backend.vault. A new device of a signed-in account files a request,
 * and a device already on that account looks it up and approves it with a sealed envelope. The new
 * device then polls for that envelope and claims it to become a registered device. PairingWorld
 * gives each test, and each table case, a fresh backend with one account, its approving device, a
 * second device id and one request id, so no state carries between cases. Results are compared as
 * outcome strings: "ok", or a PostgreSQL SQLSTATE followed by an error key.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace pwtest;

namespace {

// An account with an unlocked device and a new device of the same account asking to join.
struct PairingWorld {
    // Declared first because the next initializers call into it; members are initialized in
    // declaration order.
    Backend backend;
    Caller approver = backend.newAccount();
    // Same account as approver but a fresh device id, so until the claim succeeds snapshot refuses
    // it with device_required.
    Caller joining = approver.on(newUuid());
    std::string request = newUuid();

    // The "challenge" here is what approve compares against; approval() defaults to the same
    // "proof", and any other value is refused as pairing_code_invalid.
    json requestData() const
    {
        return { { "name", "new laptop" }, { "platform", "linux" }, { "id", request }, { "challenge", "proof" } };
    }
    // Names the request and the device it is for; lookup_approval takes exactly this, and approve
    // extends it.
    json target() const { return { { "id", request }, { "target", joining.device } }; }
    // Adds the challenge and the envelope; after a successful approve this envelope is what poll
    // hands back to the joining device.
    json approval(const std::string& challenge = "proof") const
    {
        json data = target();
        data["challenge"] = challenge;
        data["envelope"] = envelope("sealed master key");
        return data;
    }
};

// Builds a one-entry amr array of sign-in method and Unix time in seconds, `age` before now; for
// 31min the timestamp is now minus 1860.
json signedInAgo(std::chrono::seconds age, const char* method = "password")
{
    const auto at = std::chrono::duration_cast<std::chrono::seconds>(
        (std::chrono::system_clock::now() - age).time_since_epoch());
    return json::array({ { { "method", method }, { "timestamp", at.count() } } });
}

} // namespace

TEST(Pairing, TheNewDeviceReceivesTheSealedKeyOnceApprovedAndJoinsByClaiming)
{
    PairingWorld world;
    auto& backend = world.backend;
    backend.vault(world.joining, "request", world.requestData());
    // Before approval, poll answers null rather than an error, while claim is refused as gone.
    EXPECT_TRUE(backend.vault(world.joining, "poll", { { "id", world.request } }).is_null());
    EXPECT_EQ(outcome([&] { backend.vault(world.joining, "claim", { { "id", world.request } }); }), "P0001 gone");

    EXPECT_EQ(backend.vault(world.approver, "lookup_approval", world.target()),
        json({ { "name", "new laptop" }, { "platform", "linux" }, { "challenge", "proof" } }));
    backend.vault(world.approver, "approve", world.approval());
    EXPECT_EQ(backend.vault(world.joining, "poll", { { "id", world.request } }), envelope("sealed master key"));

    // Having the envelope is not enough; the device only counts after it claims.
    EXPECT_EQ(outcome([&] { backend.snapshot(world.joining); }), "42501 device_required");
    backend.vault(world.joining, "claim", { { "id", world.request } });
    EXPECT_EQ(outcome([&] { backend.snapshot(world.joining); }), "ok");
    // The claim registers the device under the name sent in the request.
    EXPECT_EQ(backend.row("pw_devices", "id = $1", { world.joining.device })["name"], "new laptop");
    // A claimed request can no longer be looked up; it is reported as approval_expired, not as
    // gone.
    EXPECT_EQ(outcome([&] { backend.vault(world.approver, "lookup_approval", world.target()); }),
        "P0001 approval_expired");
}

TEST(Pairing, OnlyARecentPasswordSignInMayAsk)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        json amr;
        const char* expected;
    };
    // Only the password entries pass. The 29 and 31 minute cases bound the accepted age, and an
    // "otp" sign-in at age zero is still refused.
    const Case cases[] = {
        { "no sign-in method", json::array(), "42501 reauthentication_required" },
        { "signed in with a recovery code", signedInAgo(0s, "otp"), "42501 reauthentication_required" },
        { "password 31 minutes ago", signedInAgo(31min), "42501 reauthentication_required" },
        { "password 29 minutes ago", signedInAgo(29min), "ok" },
    };
    for (const auto& c : cases) {
        PairingWorld world;
        // The override goes on a copy, and the request is sent as that copy.
        Caller joining = world.joining;
        joining.amr = c.amr;
        EXPECT_EQ(outcome([&] { world.backend.vault(joining, "request", world.requestData()); }), c.expected) << c.name;
    }
}

TEST(Pairing, AtMostFiveRequestsInTenMinutes)
{
    PairingWorld world;
    // Each request gets its own id so that reusing an id, which is refused as version_conflict,
    // cannot hide the limit.
    for (int i = 0; i < 5; ++i) {
        json data = world.requestData();
        data["id"] = newUuid();
        ASSERT_EQ(outcome([&] { world.backend.vault(world.joining, "request", data); }), "ok");
    }
    // The sixth request reuses the world's id, which none of the five used, so rate_limit is the
    // only reason left to refuse it.
    EXPECT_EQ(outcome([&] { world.backend.vault(world.joining, "request", world.requestData()); }), "P0001 rate_limit");
}

TEST(Pairing, RequestsOfDevicesThatCannotJoinAreRefused)
{
    PairingWorld world;
    auto& backend = world.backend;
    // Its device id is paired with the approver's account below, so the device belongs to another
    // account.
    const Caller stranger = backend.newAccount();
    const std::string revoked = backend.addDevice(world.approver);
    backend.vault(world.approver, "revoke", { { "id", revoked } });

    // Both a foreign device and a revoked device of this account are refused with the same key.
    for (const auto& device : { stranger.device, revoked })
        EXPECT_EQ(outcome([&] { backend.vault(world.approver.on(device), "request", world.requestData()); }),
            "P0001 invalid_device");
    backend.vault(world.joining, "request", world.requestData());
    // Repeating a request id that already exists is refused as version_conflict.
    EXPECT_EQ(outcome([&] { backend.vault(world.joining, "request", world.requestData()); }),
        "P0001 version_conflict");
}

TEST(Pairing, ApprovalChecksTargetChallengeAndAge)
{
    struct Case {
        const char* name;
        const char* arrange; // SQL over the request $1, or nullptr
        // Each case's lambda captures nothing, so it converts to this plain function pointer.
        json (*data)(const PairingWorld&);
        const char* expected;
    };
    const Case cases[] = {
        { "unknown request", nullptr,
            [](const PairingWorld& w) {
                json d = w.approval();
                d["id"] = newUuid();
                return d;
            },
            "P0001 gone" },
        { "another target device", nullptr,
            [](const PairingWorld& w) {
                json d = w.approval();
                d["target"] = newUuid();
                return d;
            },
            "P0001 invalid_device" },
        { "expired", "update pw_pairings set expires_at = now() where id = $1",
            [](const PairingWorld& w) { return w.approval(); }, "P0001 approval_expired" },
        { "claimed", "update pw_pairings set claimed_at = now() where id = $1",
            [](const PairingWorld& w) { return w.approval(); }, "P0001 approval_expired" },
        { "wrong challenge", nullptr, [](const PairingWorld& w) { return w.approval("forged"); },
            "P0001 pairing_code_invalid" },
        { "right challenge", nullptr, [](const PairingWorld& w) { return w.approval(); }, "ok" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PairingWorld world;
        world.backend.vault(world.joining, "request", world.requestData());
        // Runs the SQL straight on the database with the request id as $1, forcing the pairing
        // into an expired or claimed state before approve.
        if (c.arrange)
            world.backend.db().run(c.arrange, { world.request });
        EXPECT_EQ(outcome([&] { world.backend.vault(world.approver, "approve", c.data(world)); }), c.expected);
        // Every refused approval must leave the envelope column null, so no sealed key was stored.
        if (std::string(c.expected) != "ok") {
            EXPECT_TRUE(world.backend.row("pw_pairings", "id = $1", { world.request })["envelope"].is_null());
        }
    }
}

TEST(Pairing, AnExpiredRequestCanNeitherBePolledNorClaimed)
{
    PairingWorld world;
    auto& backend = world.backend;
    backend.vault(world.joining, "request", world.requestData());
    backend.vault(world.approver, "approve", world.approval());
    // Expiry is forced after approval, so the envelope is already stored when poll and claim are
    // tried.
    backend.db().run("update pw_pairings set expires_at = now() where id = $1", { world.request });

    for (const char* action : { "poll", "claim" })
        EXPECT_EQ(outcome([&] { backend.vault(world.joining, action, { { "id", world.request } }); }),
            "P0001 approval_expired")
            << action;
    // No device row was created by the refused claim.
    EXPECT_TRUE(backend.row("pw_devices", "id = $1", { world.joining.device }).is_null());
}
