/*
 * Tests list sharing through backend.mutate and backend.access. It covers invitations being
 * offered, accepted, declined and withdrawn, members leaving, and key rotation. Rotation re-seals
 * a list, its items and the remaining members' shares under a new key version and can drop one
 * member. RotationWorld sets up an owner's two-item list with an editor who stays, a viewer who
 * goes and a pending invitation, and rotation() builds the rotate payload that matches that state
 * exactly. Table-driven tests change one field of such payloads and check that refused calls leave
 * the stored data as it was.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

using namespace pwtest;

namespace {

// public_keys are copied from the given Caller, so a copy with replaced keys no longer matches
// what the server holds. key_version defaults to 1, the version a list has before any rotation in
// these tests.
json inviteData(const std::string& list, const Caller& target, const std::string& role = "editor", int keyVersion = 1)
{
    return { { "list_id", list }, { "target", target.user }, { "role", role }, { "key_version", keyVersion },
        { "public_keys", target.keys }, { "envelope", share("offer") } };
}

// A list of two items shared with two members, and the rotation that removes one of them.
struct RotationWorld {
    // Declared first so the account and list initializers below can use it.
    Backend backend;
    Caller owner = backend.newAccount();
    Caller stays = backend.newAccount();
    Caller goes = backend.newAccount();
    Caller invited = backend.newAccount();
    // Created with two items, whose ids rotation() and the rotation tests read back from
    // list.items.
    ListRef list = backend.createList(owner, 2);

    // Pending invitation included so the tests can check that a rotation also drops it.
    RotationWorld()
    {
        backend.share(owner, list.id, stays, "editor");
        backend.share(owner, list.id, goes, "viewer");
        backend.invite(owner, list.id, invited, "viewer");
    }

    // base 1 is the list version the payload expects and key_version 2 the next key. The target
    // "goes" is removed, and each item is named at version 1 with a new envelope. Only "stays" is
    // listed, and as a viewer, so a successful rotation also turns that editor into a viewer.
    // "invited" is absent, and its invitation is expected to disappear.
    json rotation()
    {
        json items = json::array();
        for (const auto& id : list.items)
            items.push_back({ { "id", id }, { "version", 1 }, { "envelope", envelope("rotated " + id) } });
        return { { "list_id", list.id }, { "base", 1 }, { "key_version", 2 }, { "target", goes.user },
            { "owner_key", envelope("owner key 2") }, { "envelope", envelope("list 2") }, { "items", items },
            { "members",
                json::array({ { { "user_id", stays.user }, { "role", "viewer" }, { "public_keys", stays.keys },
                    { "envelope", share("share 2") } } }) } };
    }
};

} // namespace

TEST(Sharing, InvitationsAreCheckedAgainstTheListAndTheTargetsKeys)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller member = backend.newAccount();
    const Caller target = backend.newAccount();
    // A user without a vault still gets keys in the payload, so the refusal comes from the server
    // finding no keys for it.
    Caller withoutVault = backend.newUser();
    withoutVault.keys = publicKeys();
    const ListRef list = backend.createList(owner);
    backend.share(owner, list.id, member, "editor");
    // A copy of target whose keys differ from the ones the server has.
    Caller staleKeys = target;
    staleKeys.keys = publicKeys();

    struct Case {
        const char* name;
        const Caller& caller;
        json data;
        const char* expected;
    };
    // Inviting the owner or an existing member is refused as version_conflict rather than as a
    // permission problem.
    const Case cases[] = {
        { "unknown list", owner, inviteData(newUuid(), target), "P0001 gone" },
        { "a member invites", member, inviteData(list.id, target), "P0001 permission_changed" },
        { "keys the target no longer has", owner, inviteData(list.id, staleKeys), "P0001 keys_changed" },
        { "target without a vault", owner, inviteData(list.id, withoutVault), "P0001 keys_changed" },
        { "old key version", owner, inviteData(list.id, target, "editor", 2), "P0001 keys_changed" },
        { "the owner", owner, inviteData(list.id, owner), "P0001 version_conflict" },
        { "a member", owner, inviteData(list.id, member), "P0001 version_conflict" },
        { "owner invites", owner, inviteData(list.id, target), "ok" },
    };
    // All cases share one backend, so the only successful case runs last and its invitation cannot
    // affect the earlier ones.
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] { backend.mutate(c.caller, "invite", c.data); }), c.expected) << c.name;
}

TEST(Sharing, ANewInvitationReplacesTheEarlierOneAndLastsSevenDays)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller target = backend.newAccount();
    const ListRef list = backend.createList(owner);
    const std::string first = backend.invite(owner, list.id, target, "editor");
    const std::string second = backend.invite(owner, list.id, target, "viewer");

    EXPECT_NE(first, second);
    // The second invitation has a new id, yet only one row remains for the list, so the earlier
    // one was replaced.
    EXPECT_EQ(backend.db().value("select count(*) from pw_invitations where list_id = $1", { list.id }), "1");
    // The stored row carries the second role and expires exactly seven days after it was created.
    EXPECT_EQ(backend.db().value(
                  "select (role = 'viewer' and expires_at = created_at + interval '7 days')::text from pw_invitations "
                  "where id = $1",
                  { second }),
        "true");
}

TEST(Sharing, AcceptingMakesTheTargetAMemberWithTheOfferedRoleAndShare)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller target = backend.newAccount();
    const ListRef list = backend.createList(owner, 1);
    const std::string invitation = backend.invite(owner, list.id, target, "viewer");
    // Accepting is expected to raise the owner's revision by exactly one.
    const long long ownerRevision = backend.revision(owner.user);

    // owner_keys must equal the owner's current public keys, or the accept is refused as
    // keys_changed.
    backend.mutate(target, "accept", { { "id", invitation }, { "owner_keys", owner.keys } });

    const json member = backend.row("pw_members", "list_id = $1 and user_id = $2", { list.id, target.user });
    EXPECT_EQ(member["role"], "viewer");
    // The membership takes the share offered for this target and the list's key version.
    EXPECT_EQ(member["envelope"], share("share for " + target.user));
    EXPECT_EQ(member["key_version"], 1);
    EXPECT_TRUE(backend.row("pw_invitations", "id = $1", { invitation }).is_null());
    EXPECT_EQ(backend.revision(owner.user), ownerRevision + 1);
    EXPECT_EQ(backend.snapshot(target)["lists"].size(), 1u);
}

TEST(Sharing, AcceptingRefusesOffersThatAreNotTheCallersExpiredOrOutdated)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller target = backend.newAccount();
    const Caller other = backend.newAccount();
    const ListRef list = backend.createList(owner);
    const ListRef rotated = backend.createList(owner);
    const ListRef expiring = backend.createList(owner);
    const std::string offer = backend.invite(owner, list.id, target, "editor");
    const std::string outdated = backend.invite(owner, rotated.id, target, "editor");
    const std::string expired = backend.invite(owner, expiring.id, target, "editor");
    // Raising the list's key version makes the invitation's version outdated without running a
    // rotation.
    backend.db().run("update pw_lists set key_version = 2 where id = $1", { rotated.id });
    backend.db().run("update pw_invitations set expires_at = now() where id = $1", { expired });

    struct Case {
        const char* name;
        const Caller& caller;
        std::string invitation;
        json ownerKeys;
        const char* expected;
    };
    const Case cases[] = {
        { "unknown invitation", target, newUuid(), owner.keys, "P0001 gone" },
        { "addressed to another account", other, offer, owner.keys, "P0001 gone" },
        { "expired", target, expired, owner.keys, "P0001 invitation_expired" },
        { "owner keys that changed", target, offer, publicKeys(), "P0001 keys_changed" },
        { "list key rotated since", target, outdated, owner.keys, "P0001 keys_changed" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] {
            backend.mutate(c.caller, "accept", { { "id", c.invitation }, { "owner_keys", c.ownerKeys } });
        }),
            c.expected)
            << c.name;
    // None of the refused accepts created a membership.
    EXPECT_EQ(backend.db().value("select count(*) from pw_members where user_id = $1", { target.user }), "0");
}

TEST(Sharing, DecliningRemovesTheOfferOnce)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller target = backend.newAccount();
    const ListRef list = backend.createList(owner);
    const std::string invitation = backend.invite(owner, list.id, target, "editor");

    EXPECT_EQ(outcome([&] { backend.mutate(target, "decline", { { "id", invitation } }); }), "ok");
    EXPECT_TRUE(backend.snapshot(target)["invitations"].empty());
    // A second decline finds nothing and is refused as gone.
    EXPECT_EQ(outcome([&] { backend.mutate(target, "decline", { { "id", invitation } }); }), "P0001 gone");
}

TEST(Sharing, OnlyTheOwnerWithdrawsAnInvitation)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller member = backend.newAccount();
    const Caller target = backend.newAccount();
    const Caller stranger = backend.newAccount();
    const ListRef list = backend.createList(owner);
    backend.share(owner, list.id, member, "editor");
    const std::string invitation = backend.invite(owner, list.id, target, "viewer");

    struct Case {
        const char* name;
        const Caller& caller;
        json data;
        const char* expected;
    };
    // Anyone but the owner, including the invitation's own target, gets permission_changed. Badly
    // shaped data is refused as invalid_data before any lookup.
    const Case cases[] = {
        { "by a member", member, { { "id", invitation } }, "P0001 permission_changed" },
        { "by its target", target, { { "id", invitation } }, "P0001 permission_changed" },
        { "by a stranger", stranger, { { "id", invitation } }, "P0001 permission_changed" },
        { "unknown", owner, { { "id", newUuid() } }, "P0001 gone" },
        { "malformed id", owner, { { "id", "x" } }, "P0001 invalid_data" },
        { "no id", owner, json::object(), "P0001 invalid_data" },
        { "not an object", owner, json::array(), "P0001 invalid_data" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] { backend.access(c.caller, "withdraw", c.data); }), c.expected) << c.name;
    // The refused attempts left the invitation in place.
    ASSERT_EQ(backend.snapshot(target)["invitations"].size(), 1u);

    const long long targetRevision = backend.revision(target.user);
    EXPECT_EQ(outcome([&] { backend.access(owner, "withdraw", { { "id", invitation } }); }), "ok");
    EXPECT_TRUE(backend.snapshot(target)["invitations"].empty());
    // Withdrawing raises the target's revision by one, so the target sees the change.
    EXPECT_EQ(backend.revision(target.user), targetRevision + 1);
    EXPECT_EQ(outcome([&] { backend.access(owner, "withdraw", { { "id", invitation } }); }), "P0001 gone");
}

TEST(Sharing, LeavingEndsTheMembershipAndBlocksChangesUntilTheKeyIsRotated)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller leaver = backend.newAccount();
    const Caller editor = backend.newAccount();
    const ListRef list = backend.createList(owner, 1);
    backend.share(owner, list.id, leaver, "editor");
    backend.share(owner, list.id, editor, "editor");

    // The owner cannot leave their own list.
    EXPECT_EQ(outcome([&] { backend.mutate(owner, "leave", { { "list_id", list.id } }); }),
        "P0001 permission_changed");
    backend.mutate(leaver, "leave", { { "list_id", list.id } });
    EXPECT_TRUE(backend.snapshot(leaver)["lists"].empty());
    // A member leaving flags the list for rotation on the owner's side.
    EXPECT_EQ(backend.snapshot(owner)["lists"][0]["rotate_required"], true);
    EXPECT_EQ(outcome([&] { backend.mutate(leaver, "leave", { { "list_id", list.id } }); }),
        "P0001 permission_changed");

    const json itemChange = { { "id", list.items[0] }, { "list_id", list.id }, { "base", 1 }, { "key_version", 1 },
        { "envelope", envelope("x") } };
    // Until the owner rotates, even a remaining editor's item update is refused.
    EXPECT_EQ(outcome([&] { backend.mutate(editor, "item_update", itemChange); }), "P0001 permission_changed");

    // target is null because the leaver is already gone; the members array must still name the
    // remaining editor with current keys.
    backend.mutate(owner, "rotate",
        { { "list_id", list.id }, { "base", 1 }, { "key_version", 2 }, { "target", nullptr },
            { "owner_key", envelope("k2") }, { "envelope", envelope("l2") },
            { "items", json::array({ { { "id", list.items[0] }, { "version", 1 }, { "envelope", envelope("i2") } } }) },
            { "members",
                json::array({ { { "user_id", editor.user }, { "role", "editor" }, { "public_keys", editor.keys },
                    { "envelope", share("s2") } } }) } });
    json changed = itemChange;
    // The rotation moved the item to version 2 and key version 2, so the update must name both.
    changed["base"] = 2;
    changed["key_version"] = 2;
    EXPECT_EQ(outcome([&] { backend.mutate(editor, "item_update", changed); }), "ok");
}

TEST(Sharing, RotationReSealsEverythingAndRemovesTheTarget)
{
    RotationWorld world;
    auto& backend = world.backend;
    backend.mutate(world.owner, "rotate", world.rotation());

    const json list = backend.row("pw_lists", "id = $1", { world.list.id });
    EXPECT_EQ(list["version"], 2);
    EXPECT_EQ(list["key_version"], 2);
    EXPECT_EQ(list["owner_key"], envelope("owner key 2"));
    EXPECT_EQ(list["envelope"], envelope("list 2"));
    EXPECT_EQ(list["rotate_required"], false);
    for (const auto& id : world.list.items) {
        const json item = backend.row("pw_items", "id = $1", { id });
        EXPECT_EQ(item["key_version"], 2);
        EXPECT_EQ(item["version"], 2);
        EXPECT_EQ(item["envelope"], envelope("rotated " + id));
    }
    const json stays = backend.row("pw_members", "list_id = $1 and user_id = $2", { world.list.id, world.stays.user });
    EXPECT_EQ(stays["role"], "viewer");
    EXPECT_EQ(stays["key_version"], 2);
    EXPECT_EQ(stays["envelope"], share("share 2"));
    EXPECT_TRUE(backend.snapshot(world.goes)["lists"].empty());
    EXPECT_TRUE(backend.snapshot(world.invited)["invitations"].empty());
    EXPECT_EQ(backend.snapshot(world.stays)["lists"][0]["key_box"], share("share 2"));
}

TEST(Sharing, RotationMustNameExactlyTheCurrentItemsAndMembers)
{
    struct Case {
        // Edits the valid rotation payload in place; the world is passed for cases that need
        // another caller's keys.
        const char* name;
        void (*alter)(json& data, const RotationWorld& world);
        const char* expected;
    };
    const Case cases[] = {
        { "stale base", [](json& d, const RotationWorld&) { d["base"] = 0; }, "P0001 version_conflict" },
        { "key version skipped", [](json& d, const RotationWorld&) { d["key_version"] = 3; }, "P0001 version_conflict" },
        { "item missing", [](json& d, const RotationWorld&) { d["items"].erase(0); }, "P0001 version_conflict" },
        { "item twice", [](json& d, const RotationWorld&) { d["items"][1] = d["items"][0]; }, "P0001 version_conflict" },
        { "stale item version", [](json& d, const RotationWorld&) { d["items"][0]["version"] = 2; },
            "P0001 version_conflict" },
        { "unknown item", [](json& d, const RotationWorld&) { d["items"].push_back(d["items"][0]); d["items"][2]["id"] = newUuid(); },
            "P0001 version_conflict" },
        { "member missing", [](json& d, const RotationWorld&) { d["members"] = json::array(); },
            "P0001 version_conflict" },
        { "removed member kept",
            [](json& d, const RotationWorld& w) {
                d["members"].push_back({ { "user_id", w.goes.user }, { "role", "viewer" },
                    { "public_keys", w.goes.keys }, { "envelope", share("s") } });
            },
            "P0001 version_conflict" },
        { "member keys changed", [](json& d, const RotationWorld&) { d["members"][0]["public_keys"] = publicKeys(); },
            "P0001 keys_changed" },
        { "unchanged", [](json&, const RotationWorld&) {}, "ok" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh world, since a successful rotation would change the state the
        // others need.
        RotationWorld world;
        json data = world.rotation();
        c.alter(data, world);
        EXPECT_EQ(outcome([&] { world.backend.mutate(world.owner, "rotate", data); }), c.expected);
        if (std::string(c.expected) != "ok") {
            // Refused rotations leave the list at key version 1.
            EXPECT_EQ(world.backend.row("pw_lists", "id = $1", { world.list.id })["key_version"], 1);
        }
    }
}

TEST(Sharing, OnlyTheOwnerRotates)
{
    RotationWorld world;
    EXPECT_EQ(outcome([&] { world.backend.mutate(world.stays, "rotate", world.rotation()); }),
        "P0001 permission_changed");
}

TEST(Sharing, ARotationInPartsTakesTheStagedItemsInOneStep)
{
    RotationWorld world;
    auto& backend = world.backend;
    const auto& items = world.list.items;
    // Builds a rotate_part payload staging one item at the new key version 2, checked against the
    // item's current version.
    auto part = [&](const std::string& id, int version) {
        return json { { "list_id", world.list.id }, { "key_version", 2 },
            { "items", json::array({ { { "id", id }, { "version", version }, { "envelope", envelope("staged " + id) } } }) } };
    };
    json data = world.rotation();
    // Envelopes are removed so the final rotate has to take each item's envelope from the staged
    // parts.
    for (auto& item : data["items"])
        item.erase("envelope");

    EXPECT_EQ(outcome([&] { backend.mutate(world.stays, "rotate_part", part(items[0], 1)); }), "P0001 permission_changed");
    // The item is still at version 1, so naming version 2 is refused.
    EXPECT_EQ(outcome([&] { backend.mutate(world.owner, "rotate_part", part(items[0], 2)); }), "P0001 version_conflict");
    json wrongKey = part(items[0], 1);
    wrongKey["key_version"] = 3;
    EXPECT_EQ(outcome([&] { backend.mutate(world.owner, "rotate_part", wrongKey); }), "P0001 version_conflict");

    backend.mutate(world.owner, "rotate_part", part(items[0], 1));
    // One item still unstaged: the whole rotation is refused and nothing changes.
    EXPECT_EQ(outcome([&] { backend.mutate(world.owner, "rotate", data); }), "P0001 version_conflict");
    // The refused rotate changed nothing.
    EXPECT_EQ(backend.row("pw_lists", "id = $1", { world.list.id })["key_version"], 1);

    backend.mutate(world.owner, "rotate_part", part(items[1], 1));
    backend.mutate(world.owner, "rotate", data);
    for (const auto& id : items) {
        const json item = backend.row("pw_items", "id = $1", { id });
        EXPECT_EQ(item["key_version"], 2);
        EXPECT_EQ(item["envelope"], envelope("staged " + id));
    }
    // The rotate took every staged part and left no staging rows behind.
    EXPECT_EQ(backend.db().value("select count(*) from pw_rotation_parts"), "0");
}
