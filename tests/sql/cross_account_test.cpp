/*
 * Checks that each procedure and action listed in cases, called in four ways by someone other than
 * the victim, returns the outcome expected for that way, leaves the victim's stored data unchanged
 * and echoes none of the victim's identifiers. World builds a fresh backend in which the victim
 * holds a shared list, a pending invitation, a personal record, a revoked device and an open
 * pairing request, and the intruder owns a list of its own. Case pairs one call with one expected
 * outcome per Kind. The parameterized test runs every Case against every Kind and compares
 * footprint() before and after each call.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>

using namespace pwtest;

namespace {

// A victim with data of every kind, and an intruder with an account, a vault and a device of its own.
struct World {
    // Members are initialized in declaration order, so the backend must stay declared first: every
    // account below is created through it.
    Backend backend;
    Caller victim = backend.newAccount();
    // The constructor gives the member an editor share of the victim's list and the invitee a
    // pending viewer invitation, so the list has both a member and an invitation to probe.
    Caller member = backend.newAccount();
    Caller invitee = backend.newAccount();
    Caller intruder = backend.newAccount();
    // Unique text placed in every victim envelope and in the pairing challenge; answers to foreign
    // callers are searched for it, so a leak shows as a match.
    std::string secret = "secret " + newUuid();
    ListRef list;
    std::string invitation;
    std::string revokedDevice;
    // Id of the pairing request that joiningDevice files in the constructor; the poll, claim,
    // lookup_approval and approve cases all aim at it.
    std::string pairing = newUuid();
    std::string joiningDevice = newUuid();

    // Order matters here: the list must exist before it can be shared or have an invitation, and
    // the extra device is added before it is revoked, so RevokedDevice callers use an id that once
    // belonged to the victim.
    World()
    {
        list = createSecretList();
        backend.share(victim, list.id, member, "editor");
        invitation = backend.invite(victim, list.id, invitee, "viewer");
        // The personal record's id is the member's user id at base 0; the "personal" case reuses
        // this exact id from the intruder's side.
        backend.mutate(victim, "personal",
            { { "id", member.user }, { "kind", "trust" }, { "base", 0 }, { "envelope", envelope(secret) } });
        revokedDevice = backend.addDevice(victim);
        backend.vault(victim, "revoke", { { "id", revokedDevice } });
        // Filed from joiningDevice, a fresh id that was never added as one of the victim's
        // devices, with the secret as its challenge.
        backend.vault(victim.on(joiningDevice), "request",
            { { "name", "joining" }, { "platform", "linux" }, { "id", pairing }, { "challenge", secret } });
        // Gives the intruder a one-item list, so its own account is not empty when it calls.
        backend.createList(intruder, 1);
    }

    // Creates a list at base 0 with a single item, with the secret in every envelope and in the
    // owner key, and returns the generated list and item ids.
    ListRef createSecretList()
    {
        ListRef created { newUuid(), { newUuid() } };
        backend.mutate(victim, "create",
            { { "list_id", created.id }, { "base", 0 }, { "envelope", envelope(secret) },
                { "owner_key", envelope(secret) },
                { "items", json::array({ { { "id", created.items[0] }, { "envelope", envelope(secret) } } }) } });
        return created;
    }

    // Everything the victim holds, apart from when its devices were last seen.
    std::string footprint()
    {
        // Each part is ordered by id, so equal states give equal strings; the revision and the
        // operation count are included, so even a call that only bumps the revision or logs an
        // operation shows as a change.
        return *backend.db().value(R"(
            select concat_ws(' | ',
              (select string_agg(to_jsonb(l)::text, ',' order by l.id) from pw_lists l where l.owner_id = $1),
              (select string_agg(to_jsonb(i)::text, ',' order by i.id)
                 from pw_items i join pw_lists l on l.id = i.list_id where l.owner_id = $1),
              (select string_agg(to_jsonb(m)::text, ',' order by m.user_id)
                 from pw_members m join pw_lists l on l.id = m.list_id where l.owner_id = $1),
              (select string_agg(to_jsonb(i)::text, ',' order by i.id)
                 from pw_invitations i join pw_lists l on l.id = i.list_id where l.owner_id = $1),
              (select string_agg(to_jsonb(p)::text, ',' order by p.kind, p.id) from pw_personal p where p.user_id = $1),
              (select to_jsonb(v)::text from pw_vaults v where v.user_id = $1),
              (select string_agg((to_jsonb(d) - 'last_seen')::text, ',' order by d.id)
                 from pw_devices d where d.user_id = $1),
              (select string_agg(to_jsonb(p)::text, ',' order by p.id) from pw_pairings p where p.user_id = $1),
              (select revision::text from pw_user_state where user_id = $1),
              (select count(*)::text from pw_operations where user_id = $1))
        )",
            { victim.user });
    }
};

// The four ways of calling that must reach nothing of the victim's.
enum Kind { OtherAccount, RevokedDevice, ForeignDevice, BorrowedDevice };
// Indexed by Kind, so the order must match the enum above.
const char* const kindNames[] = { "another account", "a revoked device of the victim",
    "the victim's session on another account's device", "another account's session on the victim's device" };

// One probe: name labels the test and failure output, call performs it for a given caller and
// returns the answer, and expected holds one outcome string per Kind, compared with what outcome()
// reports.
struct Case {
    const char* name;
    std::function<json(World&, const Caller&)> call;
    std::array<const char*, 4> expected; // by Kind
};

// The outcome most cases expect from the RevokedDevice, ForeignDevice and BorrowedDevice callers.
const char* const denied = "42501 device_required";

// Builds an item payload aimed at the victim's list with an intruder envelope. For item_create it
// uses a fresh id at base 0, so the id is not already taken; every other action uses the existing
// item at base 1.
json itemData(World& w, const std::string& action)
{
    json data = { { "id", w.list.items[0] }, { "list_id", w.list.id }, { "base", action == "item_create" ? 0 : 1 },
        { "key_version", 1 }, { "envelope", envelope("intruder") } };
    if (action == "item_create")
        data["id"] = newUuid();
    return data;
}

// A single payload serves every list action, and fields an action does not use, such as archived,
// are sent anyway. Only the OtherAccount outcome varies; the three device kinds expect denied.
Case listCase(const char* action, const char* expected)
{
    return { action,
        [action](World& w, const Caller& c) {
            return w.backend.mutate(c, action,
                { { "list_id", w.list.id }, { "base", 1 }, { "envelope", envelope("intruder") },
                    { "archived", true } });
        },
        { expected, denied, denied, denied } };
}

// Every item action expects permission_changed from the intruder's own account and denied from the
// three device kinds.
Case itemCase(const char* action)
{
    return { action, [action](World& w, const Caller& c) { return w.backend.mutate(c, action, itemData(w, action)); },
        { "P0001 permission_changed", denied, denied, denied } };
}

// Each row gives a name, the call, and the expected outcomes in Kind order: OtherAccount,
// RevokedDevice, ForeignDevice, BorrowedDevice.
const Case cases[] = {
    { "pw_snapshot", [](World& w, const Caller& c) { return w.backend.snapshot(c); },
        { "ok", denied, denied, denied } },
    { "create with the victim's list id",
        [](World& w, const Caller& c) {
            // The list id is already the victim's, so the intruder's create is refused with
            // version_conflict and nothing is written.
            return w.backend.mutate(c, "create",
                { { "list_id", w.list.id }, { "base", 0 }, { "envelope", envelope("x") },
                    { "owner_key", envelope("x") } });
        },
        { "P0001 version_conflict", denied, denied, denied } },
    listCase("list_update", "P0001 permission_changed"),
    listCase("list_archive", "P0001 permission_changed"),
    listCase("list_delete", "P0001 permission_changed"),
    listCase("list_restore", "P0001 permission_changed"),
    listCase("list_purge", "P0001 permission_changed"),
    itemCase("item_create"),
    itemCase("item_update"),
    itemCase("item_delete"),
    itemCase("item_restore"),
    itemCase("item_purge"),
    { "personal with the victim's record id",
        [](World& w, const Caller& c) {
            // Expected to succeed for the intruder while footprint() stays the same, so the write
            // lands in the intruder's own personal records and not in the victim's record with the
            // same id.
            return w.backend.mutate(c, "personal",
                { { "id", w.member.user }, { "kind", "trust" }, { "base", 0 }, { "envelope", envelope("x") } });
        },
        { "ok", denied, denied, denied } },
    { "invite to the victim's list",
        [](World& w, const Caller& c) {
            // The caller invites itself, using the intruder's public keys, to a list it does not
            // own.
            return w.backend.mutate(c, "invite",
                { { "list_id", w.list.id }, { "target", c.user }, { "role", "editor" }, { "key_version", 1 },
                    { "public_keys", w.intruder.keys }, { "envelope", share("x") } });
        },
        { "P0001 permission_changed", denied, denied, denied } },
    { "accept another account's invitation",
        [](World& w, const Caller& c) {
            // Tries to accept the invitee's invitation, passing the victim's keys as owner keys.
            return w.backend.mutate(c, "accept", { { "id", w.invitation }, { "owner_keys", w.victim.keys } });
        },
        { "P0001 gone", denied, denied, denied } },
    { "decline another account's invitation",
        [](World& w, const Caller& c) { return w.backend.mutate(c, "decline", { { "id", w.invitation } }); },
        { "P0001 gone", denied, denied, denied } },
    { "leave the victim's list",
        [](World& w, const Caller& c) { return w.backend.mutate(c, "leave", { { "list_id", w.list.id } }); },
        { "P0001 permission_changed", denied, denied, denied } },
    { "rotate the victim's list",
        [](World& w, const Caller& c) {
            return w.backend.mutate(c, "rotate",
                { { "list_id", w.list.id }, { "base", 1 }, { "key_version", 2 }, { "target", w.member.user },
                    { "owner_key", envelope("x") }, { "envelope", envelope("x") },
                    { "items",
                        json::array({ { { "id", w.list.items[0] }, { "version", 1 }, { "envelope", envelope("x") } } }) },
                    { "members", json::array() } });
        },
        { "P0001 permission_changed", denied, denied, denied } },
    { "pw_access lookup on the victim's list",
        [](World& w, const Caller& c) {
            return w.backend.access(c, "lookup", { { "list_id", w.list.id }, { "email", w.member.email } });
        },
        { "P0001 permission_changed", denied, denied, denied } },
    { "pw_access invitation of another account",
        [](World& w, const Caller& c) { return w.backend.access(c, "invitation", { { "id", w.invitation } }); },
        { "P0001 gone", denied, denied, denied } },
    { "pw_access members of the victim's list",
        [](World& w, const Caller& c) { return w.backend.access(c, "members", { { "list_id", w.list.id } }); },
        { "P0001 permission_changed", denied, denied, denied } },
    { "pw_access invited of the victim's list",
        [](World& w, const Caller& c) { return w.backend.access(c, "invited", { { "list_id", w.list.id } }); },
        { "P0001 permission_changed", denied, denied, denied } },
    { "pw_access withdraw the victim's invitation",
        [](World& w, const Caller& c) { return w.backend.access(c, "withdraw", { { "id", w.invitation } }); },
        { "P0001 permission_changed", denied, denied, denied } },
    { "pw_vault read", [](World& w, const Caller& c) { return w.backend.vault(c, "read"); },
        { "ok", "ok", "ok", "ok" } },
    { "pw_vault initialize",
        [](World& w, const Caller& c) {
            // The recovery envelope gets a salt field. Every Kind expects version_conflict here.
            json recovery = envelope("x");
            recovery["salt"] = "c2FsdA==";
            return w.backend.vault(c, "initialize",
                { { "name", "first device" }, { "platform", "linux" }, { "envelope", recovery },
                    { "public_keys", publicKeys() } });
        },
        { "P0001 version_conflict", "P0001 version_conflict", "P0001 version_conflict", "P0001 version_conflict" } },
    { "pw_vault recover",
        [](World& w, const Caller& c) {
            // The only case where the revoked device is treated like the intruder's own account
            // (both ok), while the two mixed device pairings get invalid_device.
            return w.backend.vault(c, "recover", { { "name", "another device" }, { "platform", "linux" } });
        },
        { "ok", "ok", "P0001 invalid_device", "P0001 invalid_device" } },
    { "pw_vault rotate_recovery",
        [](World& w, const Caller& c) {
            return w.backend.vault(c, "rotate_recovery", { { "revision", 1 }, { "envelope", envelope("x") } });
        },
        { "ok", denied, denied, denied } },
    { "pw_vault request",
        [](World& w, const Caller& c) {
            // Uses a fresh pairing id each time; only the intruder on its own device is expected
            // to succeed.
            return w.backend.vault(c, "request",
                { { "name", "x" }, { "platform", "linux" }, { "id", newUuid() }, { "challenge", "x" } });
        },
        { "ok", "P0001 invalid_device", "P0001 invalid_device", "P0001 invalid_device" } },
    { "pw_vault poll of the victim's request",
        [](World& w, const Caller& c) { return w.backend.vault(c, "poll", { { "id", w.pairing } }); },
        { "P0001 gone", "P0001 gone", "P0001 gone", "P0001 gone" } },
    { "pw_vault claim of the victim's request",
        [](World& w, const Caller& c) { return w.backend.vault(c, "claim", { { "id", w.pairing } }); },
        { "P0001 gone", "P0001 gone", "P0001 gone", "P0001 gone" } },
    { "pw_vault lookup_approval of the victim's request",
        [](World& w, const Caller& c) {
            return w.backend.vault(c, "lookup_approval", { { "id", w.pairing }, { "target", w.joiningDevice } });
        },
        { "P0001 gone", denied, denied, denied } },
    { "pw_vault approve the victim's request",
        [](World& w, const Caller& c) {
            // Sends the real challenge, the same secret the joining device filed, so the refusal
            // cannot come from a wrong challenge.
            return w.backend.vault(c, "approve",
                { { "id", w.pairing }, { "target", w.joiningDevice }, { "challenge", w.secret },
                    { "envelope", envelope("x") } });
        },
        { "P0001 gone", denied, denied, denied } },
    { "pw_vault devices", [](World& w, const Caller& c) { return w.backend.vault(c, "devices"); },
        { "ok", denied, denied, denied } },
    { "pw_vault rename", [](World& w, const Caller& c) { return w.backend.vault(c, "rename", { { "name", "x" } }); },
        { "ok", denied, denied, denied } },
    { "pw_vault revoke the victim's device",
        [](World& w, const Caller& c) { return w.backend.vault(c, "revoke", { { "id", w.victim.device } }); },
        { "P0001 gone", denied, denied, denied } },
    { "pw_update_device_metadata",
        [](World& w, const Caller& c) { return w.backend.updateDeviceMetadata(c, Value("x"), Value("x")); },
        { "ok", denied, denied, denied } },
    { "pw_delete_account of the victim",
        [](World& w, const Caller& c) { return w.backend.deleteAccount(c, w.victim.user); },
        { "42501 account_mismatch", denied, denied, denied } },
};

// Google Test uses this overload to print a Case in failure messages; without it, the parameter
// would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CrossAccount : public ::testing::TestWithParam<Case> { };

} // namespace

TEST_P(CrossAccount, ReachesNothingOfAnotherAccount)
{
    const Case& c = GetParam();
    // A fresh World for each case, but the four kinds within a case share it, so later kinds see
    // whatever earlier calls did to the intruder's own data.
    World world;
    // Indexed by Kind, so the order must match the enum: the intruder; the victim on its revoked
    // device; the victim on the intruder's device; the intruder on the victim's device.
    const Caller callers[] = {
        world.intruder,
        world.victim.on(world.revokedDevice),
        world.victim.on(world.intruder.device),
        world.intruder.on(world.victim.device),
    };
    for (const Kind kind : { OtherAccount, RevokedDevice, ForeignDevice, BorrowedDevice }) {
        SCOPED_TRACE(kindNames[kind]);
        const std::string before = world.footprint();
        json answer;
        // If the call throws, answer stays null and only the outcome string is compared.
        EXPECT_EQ(outcome([&] { answer = c.call(world, callers[kind]); }), c.expected[kind]);
        EXPECT_EQ(world.footprint(), before);
        // Callers that are the victim's own account are skipped, because answers to the victim may
        // legitimately contain its own data.
        if (callers[kind].user != world.victim.user) {
            const std::string text = answer.dump();
            // The secret, the list and item ids and the victim's device id must not appear
            // anywhere in the dumped answer.
            for (const std::string& trace : { world.secret, world.list.id, world.list.items[0], world.victim.device })
                EXPECT_EQ(text.find(trace), std::string::npos) << trace << " in " << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProcedureAndAction, CrossAccount, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<Case>& param) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'; for example "pw_vault read" becomes "pw_vault_read". The cast to unsigned
        // char keeps std::isalnum defined for bytes above 127.
        std::string name;
        for (const char* p = param.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });
