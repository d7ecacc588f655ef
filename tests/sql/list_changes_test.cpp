/*
 * Tests list and item mutations against the database: each action's version bump and stored
 * effect, the order in which refusals are decided, replay of operation ids, versioning of personal
 * records, and which accounts' revisions and signals move. Each test builds its own Backend and
 * accounts, then drives everything through mutate(). Helpers build item payloads and test a SQL
 * condition against a list or item row.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace pwtest;

namespace {

// Uses .at, so an item index beyond the list's items throws instead of reading past the end.
json itemData(const ListRef& list, std::size_t item, int base, int keyVersion = 1)
{
    return { { "id", list.items.at(item) }, { "list_id", list.id }, { "base", base }, { "key_version", keyVersion } };
}

// Takes the payload by value and returns the copy with an envelope added, so a shared payload is
// never changed.
json withEnvelope(json data, const std::string& content)
{
    data["envelope"] = envelope(content);
    return data;
}

// Evaluates the condition against the row aliased l in pw_lists and then in pw_items, so one
// condition string serves both tables. A missing row gives null, which is not "true", so the
// answer is false.
bool holds(Backend& backend, const std::string& condition, const std::string& id)
{
    return backend.db().value("select (" + condition + ")::text from pw_lists l where id = $1", { id }) == "true"
        || backend.db().value("select (" + condition + ")::text from pw_items l where id = $1", { id }) == "true";
}

} // namespace

// Each action starts on a fresh list at version 1. A "before" action uses base 1 first. For
// example, list_restore deletes at base 1 (giving version 2), then restores at base 2, and version
// 3 is expected.
TEST(ListChanges, EachListActionMovesTheVersionAndHasItsEffect)
{
    struct Case {
        const char* action;
        json extra;
        const char* before; // an action applied first, or nullptr
        const char* condition; // over the list row l after the change
    };
    const Case cases[] = {
        { "list_update", { { "envelope", envelope("renamed") } }, nullptr,
            "l.envelope = '{\"v\":1,\"n\":\"AAAAAAAAAAAAAAAA\",\"c\":\"renamed\",\"t\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}'" },
        { "list_archive", { { "archived", true } }, nullptr, "l.archived" },
        { "list_delete", json::object(), nullptr,
            "l.deleted_at = l.updated_at and l.purge_at = l.deleted_at + interval '30 days'" },
        { "list_restore", json::object(), "list_delete", "l.deleted_at is null and l.purge_at is null" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Backend backend;
        const Caller owner = backend.newAccount();
        const ListRef list = backend.createList(owner);
        int base = 1;
        if (c.before)
            backend.mutate(owner, c.before, { { "list_id", list.id }, { "base", base++ } });
        json data = c.extra;
        data["list_id"] = list.id;
        data["base"] = base;
        backend.mutate(owner, c.action, data);

        const json row = backend.row("pw_lists", "id = $1", { list.id });
        EXPECT_EQ(row["version"], base + 1);
        // The timestamps are compared as strings, which orders correctly only because both columns
        // come back in the same format.
        EXPECT_GT(row["updated_at"].get<std::string>(), row["created_at"].get<std::string>());
        EXPECT_TRUE(holds(backend, c.condition, list.id));
    }
}

TEST(ListChanges, PurgingAListTakesItsItemsAlong)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const ListRef list = backend.createList(owner, 2);
    // The delete moves the list to version 2, so the purge must send base 2.
    backend.mutate(owner, "list_delete", { { "list_id", list.id }, { "base", 1 } });
    backend.mutate(owner, "list_purge", { { "list_id", list.id }, { "base", 2 } });
    EXPECT_TRUE(backend.row("pw_lists", "id = $1", { list.id }).is_null());
    EXPECT_TRUE(backend.row("pw_items", "list_id = $1", { list.id }).is_null());
}

TEST(ListChanges, EachItemActionMovesTheVersionAndHasItsEffect)
{
    struct Case {
        const char* action;
        const char* before;
        const char* condition; // over the item row l after the change; null: the row is gone
    };
    const Case cases[] = {
        { "item_update", nullptr, "l.envelope ->> 'c' = 'changed' and l.key_version = 1" },
        { "item_delete", nullptr, "l.deleted_at = l.updated_at and l.purge_at = l.deleted_at + interval '30 days'" },
        { "item_restore", "item_delete", "l.deleted_at is null and l.purge_at is null" },
        { "item_purge", nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Backend backend;
        const Caller owner = backend.newAccount();
        const ListRef list = backend.createList(owner, 1);
        int base = 1;
        if (c.before)
            backend.mutate(owner, c.before, itemData(list, 0, base++));
        // Every action sends an "changed" envelope, including delete and purge; only item_update's
        // condition checks it.
        backend.mutate(owner, c.action, withEnvelope(itemData(list, 0, base), "changed"));

        const json row = backend.row("pw_items", "id = $1", { list.items[0] });
        // A null condition marks an action after which the item row must be gone.
        if (!c.condition) {
            EXPECT_TRUE(row.is_null());
            continue;
        }
        EXPECT_EQ(row["version"], base + 1);
        EXPECT_TRUE(holds(backend, c.condition, list.items[0]));
    }
}

TEST(ListChanges, RefusalsAreCheckedInOrderGonePermissionVersionKeys)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller editor = backend.newAccount();
    const Caller viewer = backend.newAccount();
    // Each list holds one refusal reason: trashed is deleted, left loses its editor (so the key
    // rotation is still pending), and expired is past its purge time.
    const ListRef list = backend.createList(owner, 2);
    const ListRef trashed = backend.createList(owner, 1);
    const ListRef left = backend.createList(owner, 1);
    const ListRef expired = backend.createList(owner, 1);
    backend.share(owner, list.id, editor, "editor");
    backend.share(owner, list.id, viewer, "viewer");
    backend.share(owner, left.id, editor, "editor");
    backend.mutate(editor, "leave", { { "list_id", left.id } });
    backend.mutate(owner, "list_delete", { { "list_id", trashed.id }, { "base", 1 } });
    backend.db().run("update pw_lists set purge_at = now() - interval '1 second' where id = $1", { expired.id });

    struct Case {
        const char* name;
        // A reference is enough here, because the callers above outlive every case.
        const Caller& caller;
        const char* action;
        json data;
        const char* expected;
    };
    const std::string unknown = newUuid();
    // Several cases combine two faults to show which check wins. A viewer at base 7 still gets
    // permission_changed, so permission is checked before version. A stale base with key version 0
    // gets version_conflict, so version is checked before keys. Trashed is at version 2, so base 1
    // conflicts while base 2 reaches the permission check.
    const Case cases[] = {
        { "unknown list", owner, "list_update", withEnvelope({ { "list_id", unknown }, { "base", 1 } }, "x"),
            "P0001 gone" },
        { "list past its purge time", owner, "list_restore", { { "list_id", expired.id }, { "base", 1 } },
            "P0001 gone" },
        { "unknown item", owner, "item_update",
            withEnvelope({ { "id", unknown }, { "list_id", list.id }, { "base", 1 } }, "x"), "P0001 gone" },
        { "item of another list", owner, "item_update",
            withEnvelope({ { "id", list.items[0] }, { "list_id", trashed.id }, { "base", 1 } }, "x"), "P0001 gone" },
        { "viewer changes an item", viewer, "item_update", withEnvelope(itemData(list, 0, 1), "x"),
            "P0001 permission_changed" },
        { "viewer with a stale base", viewer, "item_update", withEnvelope(itemData(list, 0, 7), "x"),
            "P0001 permission_changed" },
        { "editor changes the list", editor, "list_update",
            withEnvelope({ { "list_id", list.id }, { "base", 3 } }, "x"), "P0001 permission_changed" },
        { "item of a trashed list", owner, "item_update", withEnvelope(itemData(trashed, 0, 1), "x"),
            "P0001 permission_changed" },
        { "trashed list changed", owner, "list_archive",
            { { "list_id", trashed.id }, { "base", 2 }, { "archived", true } }, "P0001 permission_changed" },
        { "list awaiting key rotation", owner, "item_update", withEnvelope(itemData(left, 0, 1), "x"),
            "P0001 permission_changed" },
        { "stale item base", editor, "item_update", withEnvelope(itemData(list, 0, 2), "x"),
            "P0001 version_conflict" },
        { "stale base and old key version", owner, "item_update", withEnvelope(itemData(list, 0, 2, 0), "x"),
            "P0001 version_conflict" },
        { "restore from the trash with a stale base", owner, "list_restore",
            { { "list_id", trashed.id }, { "base", 1 } }, "P0001 version_conflict" },
        { "old key version", editor, "item_update", withEnvelope(itemData(list, 0, 1, 2), "x"),
            "P0001 keys_changed" },
        { "list change with an old key version", owner, "list_archive",
            { { "list_id", list.id }, { "base", 1 }, { "key_version", 2 }, { "archived", true } },
            "P0001 keys_changed" },
        { "item id taken", editor, "item_create",
            withEnvelope({ { "id", list.items[1] }, { "list_id", list.id }, { "base", 0 } }, "x"),
            "P0001 version_conflict" },
        { "new item with a base", editor, "item_create",
            withEnvelope({ { "id", unknown }, { "list_id", list.id }, { "base", 1 } }, "x"),
            "P0001 version_conflict" },
        { "list id taken", editor, "create",
            { { "list_id", list.id }, { "base", 0 }, { "envelope", envelope("x") }, { "owner_key", envelope("k") } },
            "P0001 version_conflict" },
        { "editor changes an item", editor, "item_update", withEnvelope(itemData(list, 0, 1), "x"), "ok" },
        { "editor adds an item", editor, "item_create",
            withEnvelope({ { "id", unknown }, { "list_id", list.id }, { "base", 0 }, { "key_version", 1 } }, "x"),
            "ok" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] { backend.mutate(c.caller, c.action, c.data); }), c.expected) << c.name;
}

// The first update moves the item to version 2. Replaying the same operation id returns {"ok":
// true} without applying anything, even when the action differs (item_delete): the item stays at
// version 2, is not deleted, and the revision does not move.
TEST(ListChanges, AnAppliedOperationIsNotAppliedAgainAndARefusedOneIsRefusedAgain)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const ListRef list = backend.createList(owner, 1);
    const std::string applied = newUuid();
    backend.mutate(owner, "item_update", withEnvelope(itemData(list, 0, 1), "first"), applied);
    const long long revision = backend.revision(owner.user);

    EXPECT_EQ(backend.mutate(owner, "item_update", withEnvelope(itemData(list, 0, 1), "first"), applied),
        json({ { "ok", true } }));
    EXPECT_EQ(backend.mutate(owner, "item_delete", itemData(list, 0, 2), applied), json({ { "ok", true } }));
    const json item = backend.row("pw_items", "id = $1", { list.items[0] });
    EXPECT_EQ(item["version"], 2);
    EXPECT_TRUE(item["deleted_at"].is_null());
    EXPECT_EQ(backend.revision(owner.user), revision);

    const std::string refused = newUuid();
    // A refused operation leaves no row in pw_operations, so its retry is judged afresh and is
    // refused again.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(outcome([&] { backend.mutate(owner, "item_update", withEnvelope(itemData(list, 0, 1), "x"), refused); }),
            "P0001 version_conflict");
    EXPECT_TRUE(backend.row("pw_operations", "operation_id = $1", { refused }).is_null());
}

TEST(ListChanges, OperationIdsBelongToTheirAccount)
{
    Backend backend;
    const Caller first = backend.newAccount();
    const Caller second = backend.newAccount();
    const std::string operation = newUuid();
    const ListRef list = backend.createList(first);
    // The second account's create reuses the first account's operation id and is still applied, so
    // replay lookups are per account.
    backend.mutate(first, "list_archive", { { "list_id", list.id }, { "base", 1 }, { "archived", true } }, operation);
    const std::string other = newUuid();
    backend.mutate(second, "create",
        { { "list_id", other }, { "base", 0 }, { "envelope", envelope("x") }, { "owner_key", envelope("k") } },
        operation);
    EXPECT_FALSE(backend.row("pw_lists", "id = $1", { other }).is_null());
}

TEST(ListChanges, PersonalRecordsReplaceOnlyTheStoredVersion)
{
    Backend backend;
    const Caller account = backend.newAccount();
    const std::string list = newUuid();
    // Sends a favorite record at the given base; the base must equal the stored version, and a
    // missing record counts as 0. Trace: base 1 with no record conflicts; base 0 stores version 1;
    // base 0 then conflicts; base 1 stores version 2; base 1 then conflicts.
    auto favorite = [&](int base) {
        return outcome([&] {
            backend.mutate(account, "personal",
                { { "id", list }, { "kind", "favorite" }, { "base", base }, { "list_id", list },
                    { "envelope", envelope("favorite " + std::to_string(base)) } });
        });
    };
    EXPECT_EQ(favorite(1), "P0001 version_conflict");
    EXPECT_EQ(favorite(0), "ok");
    EXPECT_EQ(favorite(0), "P0001 version_conflict");
    EXPECT_EQ(favorite(1), "ok");
    EXPECT_EQ(favorite(1), "P0001 version_conflict");
    const json record = backend.row("pw_personal", "user_id = $1 and id = $2", { account.user, list });
    EXPECT_EQ(record["version"], 2);
    EXPECT_EQ(record["envelope"], envelope("favorite 1"));
}

TEST(ListChanges, EveryChangeMovesTheRevisionOfEachAccountThatSeesItAndSignalsIt)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller member = backend.newAccount();
    const Caller bystander = backend.newAccount();
    const ListRef list = backend.createList(owner, 1);
    backend.share(owner, list.id, member, "editor");

    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<const Caller*> moved;
    };
    // The cases share one backend and run in order. After the item change the item is at version
    // 2, so the later update at base 1 is refused and moves no revision.
    const Case cases[] = {
        { "item change", [&] { backend.mutate(member, "item_update", withEnvelope(itemData(list, 0, 1), "x")); },
            { &owner, &member } },
        { "list change",
            [&] { backend.mutate(owner, "list_archive", { { "list_id", list.id }, { "base", 1 }, { "archived", true } }); },
            { &owner, &member } },
        { "personal record",
            [&] {
                backend.mutate(member, "personal",
                    { { "id", owner.user }, { "kind", "trust" }, { "base", 0 }, { "envelope", envelope("t") } });
            },
            { &member } },
        { "refused change",
            [&] { outcome([&] { backend.mutate(owner, "item_update", withEnvelope(itemData(list, 0, 1), "x")); }); },
            {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, long long> before;
        for (const Caller* caller : { &owner, &member, &bystander })
            before[caller->user] = backend.revision(caller->user);
        c.change();
        for (const Caller* caller : { &owner, &member, &bystander }) {
            // moved lists the accounts whose revision must go up by exactly one. Every account,
            // moved or not, must have exactly one signal for its current revision.
            const bool moves = std::find(c.moved.begin(), c.moved.end(), caller) != c.moved.end();
            const long long now = backend.revision(caller->user);
            EXPECT_EQ(now, before[caller->user] + (moves ? 1 : 0));
            EXPECT_EQ(backend.db().value("select count(*) from pw_signals where user_id = $1 and revision = $2",
                          { caller->user, std::to_string(now) }),
                "1");
        }
    }
}
