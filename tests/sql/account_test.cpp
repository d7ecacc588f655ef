/*
 * Tests two account calls: storing the calling device's model and app version, and deleting an
 * account. Deletion must remove every row tied to the account. Each other account that could see
 * the leaving one must get exactly one revision step, and unrelated accounts none. Rows are
 * checked directly through db() and row, and views through snapshot and access.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

#include <map>

using namespace pwtest;

TEST(DeviceMetadata, StoresModelAndVersionOfTheCallingDevice)
{
    Backend backend;
    const Caller account = backend.newAccount();
    // A null model is stored as null next to the given version. The call itself returns null.
    EXPECT_TRUE(backend.updateDeviceMetadata(account, Value(), Value("0.1.21+22")).is_null());
    const json device = backend.row("pw_devices", "id = $1", { account.device });
    EXPECT_TRUE(device["model"].is_null());
    EXPECT_EQ(device["app_version"], "0.1.21+22");
    // A 101-character model is refused.
    EXPECT_EQ(outcome([&] { backend.updateDeviceMetadata(account, Value(std::string(101, 'm')), Value()); }),
        "P0001 invalid_data");
}

TEST(DeleteAccount, OnlyTheCallersOwnAccount)
{
    Backend backend;
    const Caller account = backend.newAccount();
    const Caller other = backend.newAccount();
    // Deleting another account fails with SQLSTATE 42501, and the other account's user row stays.
    EXPECT_EQ(outcome([&] { backend.deleteAccount(account, other.user); }), "42501 account_mismatch");
    EXPECT_FALSE(backend.row("auth.users", "id = $1", { other.user }).is_null());
}

TEST(DeleteAccount, RemovesEverythingOfTheAccountAndTellsThoseWhoSawIt)
{
    Backend backend;
    const Caller leaving = backend.newAccount();
    const Caller member = backend.newAccount();
    const Caller invitee = backend.newAccount();
    const Caller owner = backend.newAccount();
    const Caller inviter = backend.newAccount();
    const Caller bystander = backend.newAccount();

    // The leaving account plays every role: list owner with a member and an invitee, editor of
    // another's list, invitee of a third list, and owner of a personal record and an extra device.
    const ListRef own = backend.createList(leaving, 2);
    backend.share(leaving, own.id, member, "editor");
    backend.invite(leaving, own.id, invitee, "viewer");
    const ListRef shared = backend.createList(owner, 1);
    backend.share(owner, shared.id, leaving, "editor");
    const ListRef offered = backend.createList(inviter);
    backend.invite(inviter, offered.id, leaving, "viewer");
    backend.mutate(leaving, "personal",
        { { "id", leaving.user }, { "kind", "preferences" }, { "base", 0 }, { "envelope", envelope("p") } });
    backend.addDevice(leaving);

    // Revisions are taken before deletion so the test can count the steps it causes.
    std::map<std::string, long long> before;
    for (const Caller* c : { &member, &invitee, &owner, &inviter, &bystander })
        before[c->user] = backend.revision(c->user);

    EXPECT_TRUE(backend.deleteAccount(leaving, leaving.user).is_null());

    // Each entry names a table and the column holding the account's id; the query appends " = $1".
    for (const char* table : { "auth.users where id", "pw_vaults where user_id", "pw_devices where user_id",
             "pw_personal where user_id", "pw_members where user_id", "pw_invitations where target_id",
             "pw_lists where owner_id", "pw_user_state where user_id", "pw_signals where user_id" })
        EXPECT_EQ(backend.db().value("select count(*) from " + std::string(table) + " = $1", { leaving.user }), "0")
            << table;
    // Items and invitations of the leaving account's own list go with it.
    EXPECT_EQ(backend.db().value("select count(*) from pw_items where list_id = $1", { own.id }), "0");
    EXPECT_EQ(backend.db().value("select count(*) from pw_invitations where list_id = $1", { own.id }), "0");

    EXPECT_TRUE(backend.snapshot(member)["lists"].empty());
    EXPECT_TRUE(backend.snapshot(invitee)["invitations"].empty());
    const json ownerView = backend.snapshot(owner)["lists"][0];
    // The list the leaving account was a member of must now ask its owner to rotate keys.
    EXPECT_EQ(ownerView["rotate_required"], true);
    EXPECT_TRUE(backend.access(owner, "members", { { "list_id", shared.id } }).empty());

    // Member, invitee and owner saw the leaving account and rise by exactly one. The inviter,
    // whose offer targeted the leaving account, and the bystander stay unchanged.
    for (const Caller* c : { &member, &invitee, &owner })
        EXPECT_EQ(backend.revision(c->user), before[c->user] + 1) << c->user;
    for (const Caller* c : { &inviter, &bystander })
        EXPECT_EQ(backend.revision(c->user), before[c->user]) << c->user;
}
