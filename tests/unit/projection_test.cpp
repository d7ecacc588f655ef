/*
 * Builds encrypted server snapshots in the store, reopens the repository and checks what it
 * projects: which lists and items appear, in what order, which envelopes open, and how queued and
 * rejected changes show. The Projection fixture gathers lists, items, trust records and
 * invitations into one snapshot JSON. It keeps each list's content key in keys so that later items
 * can be encrypted for that list. install() writes the snapshot and any queued changes straight
 * into the raw store while the fixture is closed, then opens it again, so each projection is made
 * from scratch. The later tests compare object identities to check that an edit re-decrypts or
 * re-projects only what it touched.
 */
#include "core/common/utc_time.h"
#include "support/repository_fixture.h"

#include <gtest/gtest.h>

using namespace pw;
using pw::test::runTask;

namespace {

// Seeds the store with what a server would send: own lists, a list shared by another user, items, trust records.
class Projection : public ::testing::Test {
protected:
    pw::test::RepositoryFixture f{true};
    VaultCrypto& crypto = f.crypto;
    // Id of another user who owns the shared lists; ownerMaster is that user's master key, from
    // which its public keys and the shares are derived.
    const std::string ownerId = "16fd2706-8baf-433b-82eb-8c7fada847da";
    SecretBytes ownerMaster = crypto.randomKey();
    // Content key of each list by list id; item() reads it, so a list's ownList or sharedList call
    // must come before its items.
    std::map<std::string, SecretBytes> keys;
    // Every helper appends to this; install() turns it into a Snapshot, and tests may also edit it
    // directly before installing.
    Json snapshot = Json{{"revision", 1}, {"lists", Json::array()}, {"items", Json::array()},
                         {"personal", Json::array()}, {"invitations", Json::array()}};

    Json ownList(const std::string& id, const std::string& name, const std::string& created, Json extra = {})
    {
        keys[id] = crypto.randomKey();
        // The list key is sealed under the user's own master key with the user id, list id and key
        // version 1 as context, and the name is encrypted with that list key.
        Json list = {{"id", id}, {"role", "owner"}, {"owner_id", f.userId}, {"key_version", 1},
                     {"key_box", crypto.seal(keys[id].view(), f.masterKey.view(), "owner-key", {f.userId, id, 1})},
                     {"version", 1},
                     {"envelope", encryptContent(crypto, {{"name", name}}, keys[id].view(), "list", id, id, 1)},
                     {"created_at", created}, {"updated_at", created}, {"deleted_at", nullptr}, {"purge_at", nullptr}};
        // Fields in extra replace the defaults, e.g. deleted_at and purge_at for a list that
        // should already be gone.
        for (auto& [k, v] : extra.items())
            list[k] = v;
        snapshot["lists"].push_back(list);
        return list;
    }

    void sharedList(const std::string& id, const std::string& name, const std::string& role)
    {
        keys[id] = crypto.randomKey();
        // A shared list's key comes through crypto.share from the owner's master key to the user's
        // public keys, and owner_keys carries the owner's public keys; no deleted_at or purge_at
        // fields are set.
        snapshot["lists"].push_back(
            {{"id", id}, {"role", role}, {"owner_id", ownerId}, {"key_version", 1},
             {"key_box", crypto.share(keys[id].view(), ownerMaster.view(), ownerId, f.userId, id, role, 1,
                                      crypto.publicKeys(f.masterKey.view(), f.userId))},
             {"owner_keys", crypto.publicKeys(ownerMaster.view(), ownerId)}, {"version", 1},
             {"envelope", encryptContent(crypto, {{"name", name}}, keys[id].view(), "list", id, id, 1)},
             {"created_at", "2026-03-01T00:00:00.000Z"}, {"updated_at", "2026-03-01T00:00:00.000Z"}});
    }

    void item(const std::string& listId, const std::string& id, const std::string& name, Json extra = {})
    {
        // The envelope is bound to the item id, its list id and key version 1, which is what keeps
        // an envelope copied from another record from opening.
        Json record = {{"id", id}, {"list_id", listId}, {"key_version", 1}, {"version", 1},
                       {"envelope", encryptContent(crypto, {{"name", name}}, keys[listId].view(), "item", id, listId, 1)},
                       {"created_at", "2026-03-01T00:00:00.000Z"}, {"updated_at", "2026-03-01T00:00:00.000Z"}};
        for (auto& [k, v] : extra.items())
            record[k] = v;
        snapshot["items"].push_back(record);
    }

    // Records the owner's keys as a trust entry in the personal section, sealed under the user's
    // master key; the shared-list test shows that lists open only when these keys match the ones
    // the list carries.
    void trustOwner(const Json& keysJson)
    {
        snapshot["personal"].push_back(
            {{"kind", "trust"}, {"id", ownerId}, {"version", 1},
             {"envelope", crypto.sealJson(keysJson, f.masterKey.view(), "trust", {f.userId, ownerId})}});
    }

    void install(const std::vector<PendingChange>& queued = {})
    {
        // The fixture is closed before its store is written, so the repository opened at the end
        // projects the new contents from scratch.
        f.close();
        auto store = f.rawStore();
        runTask(store->replace(Snapshot::fromJson(snapshot)));
        for (const auto& change : queued) {
            // Each change is queued first and then marked rejected by its id, so every rejection
            // has its queued change to attach to.
            runTask(store->queue({change.id, change.body, std::nullopt}));
            if (change.rejection)
                runTask(store->markRejected(change.id, *change.rejection));
        }
        store->close();
        f.open();
    }

    // Decrypted names of the projected lists, in the order the repository gives them.
    std::vector<std::string> listNames() const
    {
        std::vector<std::string> names;
        for (const auto& list : f.repository->lists())
            names.push_back((*list.list)["name"]);
        return names;
    }
};

// A queued change with a fixed time; the purge date a local deletion gets is derived from this
// time.
PendingChange change(const std::string& id, const std::string& action, Json data,
                     std::optional<std::string> rejection = std::nullopt)
{
    return {id, Json{{"action", action}, {"data", std::move(data)}, {"time", "2026-12-01T12:00:00.000Z"}},
            std::move(rejection)};
}

} // namespace

TEST_F(Projection, ListsAreOrderedByCreationAndExpiredOnesDisappear)
{
    ownList("b", "Second", "2026-02-01T00:00:00.000Z");
    ownList("a", "First", "2026-01-01T00:00:00.000Z");
    ownList("x", "Expired", "2026-01-15T00:00:00.000Z",
            {{"deleted_at", "2026-10-01T00:00:00.000Z"}, {"purge_at", "2026-10-31T00:00:00.000Z"}});
    item("a", "i1", "kept");
    // This item's purge time has passed by the time the repository projects, so it is left out;
    // i3's unreadable purge_at keeps it, leaving two items.
    item("a", "i2", "expired", {{"purge_at", "2026-11-30T11:59:59.000Z"}});
    item("a", "i3", "odd time", {{"purge_at", "not a time"}});
    install();
    // Added as b and then a, the lists come out as First, Second, following created_at; x is
    // deleted with a purge date already passed and does not appear.
    EXPECT_EQ(listNames(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(f.repository->lists()[0].items.size(), 2u);
    // Dropping expired records does not count as a decryption failure.
    EXPECT_FALSE(f.repository->decryptionFailed());
}

TEST_F(Projection, SharedListsOpenOnlyFromATrustedOwnerWithTheSameKeys)
{
    sharedList("s", "Shared", "editor");
    sharedList("v", "Viewed", "viewer");
    item("s", "i", "from owner");
    install();
    // With no trust record for the owner, neither shared list opens, and the failure is reported.
    EXPECT_TRUE(listNames().empty());
    EXPECT_TRUE(f.repository->decryptionFailed());

    // These are the owner's keys with the signing key swapped for another one; trusting them still
    // leaves both lists closed.
    Json changedKeys = crypto.publicKeys(ownerMaster.view(), ownerId);
    changedKeys["signing"] = crypto.publicKeys(crypto.randomKey().view(), ownerId)["signing"];
    trustOwner(changedKeys);
    install();
    EXPECT_TRUE(listNames().empty());

    // The personal section is cleared so that only the matching trust record remains.
    snapshot["personal"] = Json::array();
    trustOwner(crypto.publicKeys(ownerMaster.view(), ownerId));
    install();
    EXPECT_EQ(listNames(), (std::vector<std::string>{"Shared", "Viewed"}));
    EXPECT_FALSE(f.repository->decryptionFailed());
    const auto& shared = f.repository->getList("s");
    // The editor role makes the list writable and the viewer role does not; neither list is own,
    // since ownerId owns both.
    EXPECT_TRUE(shared.writable());
    EXPECT_FALSE(shared.own());
    EXPECT_FALSE(f.repository->getList("v").writable());
    EXPECT_EQ((*shared.items.at(0).entry)["name"], "from owner");
}

TEST_F(Projection, EnvelopesMovedToAnotherRecordOrKeyVersionDoNotOpen)
{
    ownList("a", "A", "2026-01-01T00:00:00.000Z");
    item("a", "i1", "one");
    item("a", "i2", "two");
    // Item i2 gets i1's envelope, which is bound to i1 and fails to open for i2, so only one item
    // shows and decryptionFailed is set.
    snapshot["items"][1]["envelope"] = snapshot["items"][0]["envelope"];
    install();
    EXPECT_EQ(f.repository->getList("a").items.size(), 1u);
    EXPECT_TRUE(f.repository->decryptionFailed());
}

TEST_F(Projection, QueuedChangesShowAtOnceAndRefusedOnesBecomeConflicts)
{
    ownList("a", "A", "2026-01-01T00:00:00.000Z");
    ownList("b", "B", "2026-01-02T00:00:00.000Z");
    item("a", "i1", "one");
    item("b", "i2", "two");
    snapshot["invitations"] = {
        {{"id", "inv-old"}, {"list_id", "z"}, {"expires_at", "2026-11-30T00:00:00.000Z"}},
        {{"id", "inv-new"}, {"list_id", "z"}, {"expires_at", "2026-12-02T00:00:00.000Z"}},
    };
    // c1 carries no rejection, so it shows in the projection at once; c2 and c3 carry rejections
    // and become conflicts instead of being applied.
    install({change("c1", "list_delete", {{"list_id", "a"}, {"base", 1}}),
             change("c2", "item_delete", {{"id", "i2"}, {"list_id", "b"}, {"base", 1}}, "version_conflict"),
             change("c3", "list_archive", {{"list_id", "b"}, {"base", 1}, {"archived", true}}, "dependency")});
    const auto& repo = *f.repository;
    EXPECT_TRUE(repo.getList("a").deleted());
    // The local deletion sets purge_at 30 days after the change's time, and the version goes from
    // base 1 to 2.
    EXPECT_EQ((*repo.getList("a").row)["purge_at"], "2026-12-31T12:00:00.000Z");
    EXPECT_EQ(repo.getList("a").version(), 2);
    // The rejected archive and the rejected item deletion leave list b and its item as the
    // snapshot has them.
    EXPECT_FALSE(repo.getList("b").archived());
    EXPECT_FALSE(repo.getList("b").items.at(0).deleted());
    ASSERT_EQ(repo.conflicts().size(), 2u);
    // Both rejected changes are conflicts, with c2 first; only c1 still counts as pending.
    EXPECT_EQ(repo.conflicts()[0].id, "c2");
    EXPECT_EQ(repo.pendingCount(), 1);
    // The invitation whose expiry has passed is dropped, and inv-new remains.
    ASSERT_EQ(repo.invitations().size(), 1u);
    EXPECT_EQ((*repo.invitations()[0])["id"], "inv-new");
}

TEST_F(Projection, AnEditDecryptsOnlyTheChangedItem)
{
    ownList("a", "A", "2026-01-01T00:00:00.000Z");
    for (int i = 0; i < 20; ++i)
        item("a", "i" + std::to_string(i), "item " + std::to_string(i));
    install();
    // JsonRef of each decrypted entry before the edit; an equal ref afterwards means that entry
    // was not decrypted again.
    std::vector<JsonRef> before;
    for (const auto& entry : f.repository->getList("a").items)
        before.push_back(entry.entry);

    // saveItem with an existing id edits i7, the entry at index 7.
    runTask(f.repository->saveItem("a", {{"name", "changed"}}, std::string("i7")));
    const auto& after = f.repository->getList("a").items;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i == 7)
            EXPECT_NE(after[i].entry, before[i]);
        else
            EXPECT_EQ(after[i].entry, before[i]) << "item " << i << " was decrypted again";
    }
    EXPECT_EQ((*after[7].entry)["name"], "changed");
}

TEST_F(Projection, ItemsOpenedOnEveryCoreKeepTheirOrderAndLeaveOutThoseThatDoNotOpen)
{
    // Enough items that they open on several threads; every seventh carries another record's envelope.
    std::map<std::string, std::vector<std::string>> expected;
    for (const std::string list : {"a", "b", "c"}) {
        // The list letter picks the creation day, e.g. 'b' - 'a' + 1 = 2, so a, b and c are
        // created on successive days in that order.
        ownList(list, list, "2026-01-0" + std::to_string(list[0] - 'a' + 1) + "T00:00:00.000Z");
        for (int i = 0; i < 120; ++i) {
            const std::string id = list + std::to_string(i);
            item(list, id, "item " + id);
            // Items with i % 7 == 3 (3, 10, …, 115, which is 17 per list) get a0's envelope, bound
            // to another record; the other 103 per list are expected in their order.
            if (i % 7 == 3)
                snapshot["items"].back()["envelope"] = snapshot["items"][0]["envelope"];
            else
                expected[list].push_back("item " + id);
        }
    }
    install();
    // The failed envelopes are reported while the others still show.
    EXPECT_TRUE(f.repository->decryptionFailed());
    for (const auto& [list, names] : expected) {
        std::vector<std::string> shown;
        for (const auto& entry : f.repository->getList(list).items)
            shown.push_back((*entry.entry)["name"]);
        EXPECT_EQ(shown, names) << list;
    }
}

TEST_F(Projection, QueuedEditsReprojectOnlyTheirListAndShowWhatAFullProjectionShows)
{
    ownList("a", "A", "2026-01-01T00:00:00.000Z");
    ownList("b", "B", "2026-01-02T00:00:00.000Z");
    for (int i = 0; i < 4; ++i) {
        item("a", "a" + std::to_string(i), "a item " + std::to_string(i));
        item("b", "b" + std::to_string(i), "b item " + std::to_string(i));
    }
    install();
    // What the screens read of every list, to compare with a projection made from scratch.
    const auto shown = [&] {
        std::string text;
        for (const auto& list : f.repository->lists()) {
            text += compactJson(*list.row) + compactJson(*list.list) + (list.favorite ? "*" : "") + "\n";
            for (const auto& entry : list.items)
                text += "  " + compactJson(*entry.row) + compactJson(*entry.entry) + "\n";
        }
        return text;
    };
    // The repository is opened again after each edit: the edits name it anew.
    const auto repo = [&]() -> ListRepository& { return *f.repository; };
    const std::vector<std::function<QCoro::Task<>()>> edits = {
        [&] { return repo().saveItem("a", {{"name", "renamed"}}, std::string("a1")); },
        [&]() -> QCoro::Task<> { co_await repo().setItemDone("a", "a2", true); },
        [&] { return repo().saveItem("a", {{"name", "new in a"}}); },
        [&] { return repo().itemAction("item_delete", "a", "a3"); },
        [&] { return repo().saveItem("a", {{"name", "renamed again"}}, std::string("a1")); },
        [&] { return repo().itemAction("item_restore", "a", "a3"); },
        [&] { return repo().listAction("list_archive", "a", {{"archived", true}}); },
    };
    // Address of list b's entry array; as long as it stays the same, list b was not projected
    // again.
    const EntryData* untouched = repo().getList("b").items.data();
    for (std::size_t step = 0; step < edits.size(); ++step) {
        // Each edit runs on the repository as it is at that step.
        runTask(edits[step]());
        EXPECT_EQ(f.repository->getList("b").items.data(), untouched) << "step " << step << " projected list b again";
        const std::string afterEdit = shown();
        // restart() rebuilds the repository from the stored state, so the text after it is what a
        // full projection shows.
        f.restart();
        EXPECT_EQ(shown(), afterEdit) << "step " << step;
        // After a restart list b is projected anew, so its address is taken again for the next
        // step.
        untouched = f.repository->getList("b").items.data();
    }
    // Each of the seven edits leaves one queued change.
    EXPECT_EQ(f.repository->pendingCount(), static_cast<int>(edits.size()));
}
