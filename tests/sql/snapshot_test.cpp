/*
 * Checks the full answer of pw_snapshot called without the changes flag. The tests cover the
 * unchanged answer for the current revision, per-caller roles and key boxes, record fields and
 * time format, item order, trash, archive and purge, invitations, and personal records. Each test
 * builds its own state through Backend helpers and writes directly to tables to move expiry times
 * into the past.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

using namespace pwtest;

namespace {

// The first record whose id matches, or JSON null when none does.
json byId(const json& records, const std::string& id)
{
    for (const auto& record : records)
        if (record["id"] == id)
            return record;
    return nullptr;
}

// Ids in the order the answer lists them, so tests also check order.
std::vector<std::string> ids(const json& records)
{
    std::vector<std::string> values;
    for (const auto& record : records)
        values.push_back(record["id"]);
    return values;
}

} // namespace

TEST(Snapshot, AnswersUnchangedOnlyForTheCurrentRevision)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    backend.createList(owner, 1);
    const long long revision = backend.revision(owner.user);

    // Only a revision equal to the current one gives the short unchanged answer.
    EXPECT_EQ(backend.snapshot(owner, revision), json({ { "unchanged", true }, { "revision", revision } }));

    // No revision and an older revision both give the full answer at the current revision.
    for (const auto& sent : { std::optional<long long>(), std::optional<long long>(revision - 1) }) {
        const json full = backend.snapshot(owner, sent);
        EXPECT_FALSE(full.contains("unchanged"));
        EXPECT_EQ(full["revision"], revision);
        EXPECT_EQ(full["lists"].size(), 1u);
        EXPECT_EQ(full["items"].size(), 1u);
    }
}

TEST(Snapshot, OwnerAndMemberEachSeeTheListWithTheirOwnKeyBox)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller member = backend.newAccount();
    const ListRef list = backend.createList(owner, 1);
    backend.share(owner, list.id, member, "viewer");

    const json own = backend.snapshot(owner)["lists"][0];
    EXPECT_EQ(own["role"], "owner");
    EXPECT_EQ(own["owner_id"], owner.user);
    // The owner gets the owner key box it created the list with, and no owner_keys, since those
    // are its own.
    EXPECT_EQ(own["key_box"], envelope("owner key"));
    EXPECT_FALSE(own.contains("owner_keys"));

    const json shared = backend.snapshot(member);
    ASSERT_EQ(shared["lists"].size(), 1u);
    EXPECT_EQ(shared["lists"][0]["role"], "viewer");
    EXPECT_EQ(shared["lists"][0]["owner_id"], owner.user);
    // The member gets the share envelope sealed for it in the invitation, plus the owner's public
    // keys from accepting.
    EXPECT_EQ(shared["lists"][0]["key_box"], share("share for " + member.user));
    EXPECT_EQ(shared["lists"][0]["owner_keys"], owner.keys);
    EXPECT_EQ(ids(shared["items"]), list.items);
}

TEST(Snapshot, RecordsCarryTheirFieldsWithUtcMillisecondTimes)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const ListRef list = backend.createList(owner, 1);
    const json snapshot = backend.snapshot(owner);

    const json listRecord = snapshot["lists"][0];
    for (const char* key : { "id", "role", "owner_id", "key_version", "key_box", "version", "envelope", "created_at",
             "updated_at", "deleted_at", "purge_at", "archived", "rotate_required" })
        EXPECT_TRUE(listRecord.contains(key)) << key;
    EXPECT_EQ(listRecord["version"], 1);
    EXPECT_EQ(listRecord["key_version"], 1);
    EXPECT_EQ(listRecord["envelope"], envelope("list " + list.id));
    const std::string created = listRecord["created_at"];
    // 24 characters with 'T' at index 10, '.' at 19 and 'Z' at the end fit the form
    // YYYY-MM-DDTHH:MM:SS.mmmZ: UTC with milliseconds.
    EXPECT_EQ(created.size(), 24u);
    EXPECT_EQ(created.substr(10, 1) + created.substr(19, 1) + created.substr(23), "T.Z");

    const json item = snapshot["items"][0];
    for (const char* key :
        { "id", "list_id", "key_version", "version", "envelope", "created_at", "updated_at", "deleted_at", "purge_at" })
        EXPECT_TRUE(item.contains(key)) << key;
    EXPECT_EQ(item["list_id"], list.id);
    EXPECT_EQ(item["envelope"], envelope("item 0"));
}

TEST(Snapshot, ItemsComeInCreationOrderAcrossLists)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const ListRef first = backend.createList(owner, 3);
    const ListRef second = backend.createList(owner, 1);
    const std::string late = newUuid();
    backend.mutate(owner, "item_create",
        { { "id", late }, { "list_id", first.id }, { "base", 0 }, { "key_version", 1 }, { "envelope", envelope("late") } });

    // The late item of the first list comes after the second list's item, so items are ordered by
    // creation, not grouped by list.
    std::vector<std::string> expected = first.items;
    expected.push_back(second.items[0]);
    expected.push_back(late);
    EXPECT_EQ(ids(backend.snapshot(owner)["items"]), expected);
}

TEST(Snapshot, TrashedAndArchivedRecordsStayButPurgedOnesAreGoneForGood)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const ListRef trashed = backend.createList(owner, 2);
    const ListRef archived = backend.createList(owner);
    const ListRef expired = backend.createList(owner, 1);
    backend.mutate(owner, "item_delete",
        { { "id", trashed.items[0] }, { "list_id", trashed.id }, { "base", 1 }, { "key_version", 1 } });
    backend.mutate(owner, "list_delete", { { "list_id", trashed.id }, { "base", 1 } });
    backend.mutate(owner, "list_archive", { { "list_id", archived.id }, { "base", 1 }, { "archived", true } });
    // purge_at one second in the past ends the trash period of the list and of one trashed item.
    backend.db().run("update pw_lists set purge_at = now() - interval '1 second' where id = $1", { expired.id });
    backend.db().run("update pw_items set purge_at = now() - interval '1 second' where id = $1", { trashed.items[1] });

    // The snapshot leaves out rows whose trash period ended, and the checks below show the rows
    // themselves are deleted, including the items of the purged list.
    const json snapshot = backend.snapshot(owner);
    EXPECT_EQ(ids(snapshot["lists"]), (std::vector<std::string> { trashed.id, archived.id }));
    EXPECT_EQ(ids(snapshot["items"]), (std::vector<std::string> { trashed.items[0] }));
    EXPECT_FALSE(byId(snapshot["lists"], trashed.id)["deleted_at"].is_null());
    EXPECT_EQ(byId(snapshot["lists"], archived.id)["archived"], true);
    EXPECT_FALSE(snapshot["items"][0]["purge_at"].is_null());

    EXPECT_TRUE(backend.row("pw_lists", "id = $1", { expired.id }).is_null());
    EXPECT_TRUE(backend.row("pw_items", "list_id = $1", { expired.id }).is_null());
    EXPECT_TRUE(backend.row("pw_items", "id = $1", { trashed.items[1] }).is_null());
}

TEST(Snapshot, InvitationsReachOnlyTheirTargetWithoutTheShareUntilTheyExpire)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller target = backend.newAccount();
    const ListRef list = backend.createList(owner);
    const std::string invitation = backend.invite(owner, list.id, target, "editor");

    // The inviting owner does not see its own outgoing invitation.
    EXPECT_TRUE(backend.snapshot(owner)["invitations"].empty());
    const json offered = backend.snapshot(target)["invitations"];
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0]["id"], invitation);
    EXPECT_EQ(offered[0]["list_id"], list.id);
    EXPECT_EQ(offered[0]["owner_id"], owner.user);
    EXPECT_EQ(offered[0]["owner_keys"], owner.keys);
    EXPECT_EQ(offered[0]["role"], "editor");
    EXPECT_EQ(offered[0]["key_version"], 1);
    // The offered invitation holds no envelope and no list, so the target gets the share only once
    // it accepts.
    EXPECT_FALSE(offered[0].contains("envelope"));
    EXPECT_TRUE(backend.snapshot(target)["lists"].empty());

    // An expires_at in the past hides the invitation from the target.
    backend.db().run("update pw_invitations set expires_at = now() - interval '1 second' where id = $1", { invitation });
    EXPECT_TRUE(backend.snapshot(target)["invitations"].empty());
}

TEST(Snapshot, PersonalRecordsBelongToTheirAccountOnly)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller other = backend.newAccount();
    backend.mutate(owner, "personal",
        { { "id", owner.user }, { "kind", "preferences" }, { "base", 0 }, { "envelope", envelope("prefs") } });

    EXPECT_EQ(backend.snapshot(owner)["personal"],
        json::array({ { { "kind", "preferences" }, { "id", owner.user }, { "version", 1 },
            { "envelope", envelope("prefs") } } }));
    // Another account sees none of the owner's personal records.
    EXPECT_TRUE(backend.snapshot(other)["personal"].empty());
}
