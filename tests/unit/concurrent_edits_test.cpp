// Two devices of one account over an in-memory server: an editor saves against the version it opened, a refused
// change that touched other fields than the server's side goes again on top of the server's version, and what is
// left for review says what it is about.
#include "support/fake_list_server.h"
#include "support/repository_fixture.h"

#include <gtest/gtest.h>

using namespace pw;
using pw::test::runTask;
using Fixture = pw::test::RepositoryFixture;

namespace {

// Both devices hold the list "Groceries" with the item "Apples" (note "green").
struct TwoDevices {
    // Members initialise in declaration order, and both b and server are built from a, so a must
    // stay first.
    Fixture a{true};
    Fixture b{Fixture::OtherDevice{a}};
    test::FakeListServer server{a.clock};
    std::string listId;
    std::string itemId;

    TwoDevices()
    {
        server.connect(*a.client);
        server.connect(*b.client);
        // Creates the list on a, syncs a to upload it, then syncs b to download it, so both
        // devices hold the same ids before any edit.
        runTask(a.repository->create({{"name", "Groceries"}}, {{{"name", "Apples"}, {"note", "green"}}}));
        runTask(a.repository->sync());
        runTask(b.repository->sync());
        listId = a.list("Groceries").id();
        itemId = a.list("Groceries").items.at(0).id();
    }

    // Searches the device's copy of the list for the stored item id and throws if it is absent.
    const EntryData& item(Fixture& device) const
    {
        for (const auto& entry : device.repository->getList(listId).items) {
            if (entry.id() == itemId)
                return entry;
        }
        throw std::runtime_error("no such item");
    }
    // The item's content on `device` with `fields` changed.
    Json edited(Fixture& device, const Json& fields) const
    {
        // Copies the current content and overlays only the given fields, so untouched fields such
        // as note keep their value.
        Json entry = *item(device).entry;
        entry.update(fields);
        return entry;
    }
};

// One concurrent edit: b saves theirs and syncs first, then a saves mine.
struct EditCase {
    const char* name;
    Json theirs;   // what b saves first
    Json mine;     // what a's change sets
    Json expected; // fields of a's item once both synced; null: a conflict to review
};

const std::vector<EditCase>& editCases()
{
    // In the first case the sides change different fields. In the second, a agrees with b on name
    // and also changes note. In the third both set name to different values, which must go to
    // review.
    static const std::vector<EditCase> cases{
        {"other fields merge", {{"name", "Red apples"}}, {{"quantity", 3}},
         {{"name", "Red apples"}, {"note", "green"}, {"quantity", 3}}},
        {"the same change on both sides merges", {{"name", "Red apples"}}, {{"name", "Red apples"}, {"note", "ripe"}},
         {{"name", "Red apples"}, {"note", "ripe"}}},
        {"one field changed on both sides is reviewed", {{"name", "Red apples"}, {"note", "x"}}, {{"name", "Pears"}},
         nullptr},
    };
    return cases;
}

void expectOutcome(TwoDevices& d, const EditCase& c)
{
    // a's item after its last sync. On conflict it must still show b's version from the server.
    const Json& shown = *d.item(d.a).entry;
    if (c.expected.is_null()) {
        ASSERT_EQ(d.a.repository->conflicts().size(), 1u);
        EXPECT_EQ(d.a.repository->conflicts()[0].rejection, "version_conflict");
        EXPECT_EQ(shown["name"], c.theirs["name"]) << "the server's version shows until the user decides";
        // The draft holds a's refused content so it can be applied later, and its entry name is
        // a's value.
        const auto draft = d.a.repository->conflictDraft(d.a.repository->conflicts()[0]);
        ASSERT_TRUE(draft);
        EXPECT_EQ((*draft)["entry"]["name"], c.mine["name"]);
        return;
    }
    EXPECT_TRUE(d.a.repository->conflicts().empty());
    EXPECT_EQ(d.a.repository->pendingCount(), 0);
    for (const auto& [key, value] : c.expected.items())
        EXPECT_EQ(shown.value(key, Json()), value) << key;
    // Syncing b afterwards shows that the merge reached the server, not only a's local copy.
    runTask(d.b.repository->sync());
    EXPECT_EQ(*d.item(d.b).entry, shown) << "both devices hold the merged item";
}

} // namespace

TEST(ConcurrentEdits, AStaleEditorLaysItsOwnEditsOverWhatArrivedMeanwhile)
{
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        TwoDevices d;
        const EntryData& shown = d.item(d.a);
        // Records the version and content a had when its editor opened, so the save can be
        // compared with what arrived later.
        const EditBase opened{shown.row->at("version"), *shown.entry}; // a opens the editor
        runTask(d.b.repository->saveItem(d.listId, d.edited(d.b, c.theirs), d.itemId));
        runTask(d.b.repository->sync());
        runTask(d.a.repository->sync()); // b's edit arrives while a's editor is open
        // The result is built from the opened content, not the current one, so b's fields can only
        // reach it through the merge.
        Json result = opened.content;
        result.update(c.mine);
        runTask(d.a.repository->saveItem(d.listId, result, d.itemId, opened));
        runTask(d.a.repository->sync());
        expectOutcome(d, c);
    }
}

TEST(ConcurrentEdits, ARefusedChangeOfOtherFieldsGoesAgainOnTopOfTheServersVersion)
{
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        TwoDevices d;
        runTask(d.b.repository->saveItem(d.listId, d.edited(d.b, c.theirs), d.itemId));
        runTask(d.b.repository->sync());
        // Saved with no editor base while a still holds the old version. The outcome must match
        // the editor case above.
        runTask(d.a.repository->saveItem(d.listId, d.edited(d.a, c.mine), d.itemId)); // before a hears of b's edit
        runTask(d.a.repository->sync());
        expectOutcome(d, c);
    }
}

TEST(ConcurrentEdits, ACheckAgainstAMoveToTheTrashIsReviewedWithItsNamesAndAppliedByRestoring)
{
    TwoDevices d;
    // b moves the item to the trash, and a, not yet aware of it, checks the item off.
    runTask(d.b.repository->itemAction("item_delete", d.listId, d.itemId));
    runTask(d.b.repository->sync());
    // setItemDone returns true here even though the server refuses the change at the next sync.
    EXPECT_TRUE(runTask(d.a.repository->setItemDone(d.listId, d.itemId, true)));
    runTask(d.a.repository->sync());

    ASSERT_EQ(d.a.repository->conflicts().size(), 1u);
    const PendingChange conflict = d.a.repository->conflicts()[0];
    const ConflictSubject subject = d.a.repository->conflictSubject(conflict);
    EXPECT_EQ(subject.list, "Groceries");
    EXPECT_EQ(subject.item, "Apples");
    EXPECT_EQ(subject.state, ConflictSubject::State::itemTrashed);
    const auto draft = d.a.repository->conflictDraft(conflict);
    ASSERT_TRUE(draft);
    ASSERT_TRUE(d.a.repository->canRetry(conflict));
    // Retrying with the draft restores the item. Afterwards b sees it out of the trash, checked,
    // and with its original note.
    runTask(d.a.repository->retryConflict(conflict, *draft));
    runTask(d.a.repository->sync());
    EXPECT_TRUE(d.a.repository->conflicts().empty());
    EXPECT_EQ(d.a.repository->pendingCount(), 0);
    runTask(d.b.repository->sync());
    EXPECT_FALSE(d.item(d.b).deleted());
    EXPECT_EQ((*d.item(d.b).entry)["done"], true);
    EXPECT_EQ((*d.item(d.b).entry)["note"], "green");
}

TEST(ConcurrentEdits, AConflictNamesItsListAndItemAndWhatBecameOfThem)
{
    TwoDevices d;
    runTask(d.b.repository->saveItem(d.listId, d.edited(d.b, {{"name", "Red apples"}}), d.itemId));
    runTask(d.b.repository->listAction("list_delete", d.listId));
    runTask(d.b.repository->sync());
    // While the server is offline a's first sync delivers nothing, so both changes reach the
    // server after b's rename and list deletion.
    d.server.offline = true; // both of a's changes are made before it hears of b's
    runTask(d.a.repository->saveItem(d.listId, d.edited(d.a, {{"name", "Pears"}}), d.itemId));
    runTask(d.a.repository->updateList(d.listId, {{"name", "Shopping"}}));
    runTask(d.a.repository->sync());
    d.server.offline = false;
    runTask(d.a.repository->sync());

    // The item rename and the list rename both conflict. Their subjects carry the server's names,
    // so the item is Red apples and the list is still Groceries.
    ASSERT_EQ(d.a.repository->conflicts().size(), 2u);
    const ConflictSubject item = d.a.repository->conflictSubject(d.a.repository->conflicts()[0]);
    EXPECT_EQ(item.list, "Groceries");
    EXPECT_EQ(item.item, "Red apples");
    EXPECT_EQ(item.state, ConflictSubject::State::listTrashed);
    const ConflictSubject list = d.a.repository->conflictSubject(d.a.repository->conflicts()[1]);
    EXPECT_EQ(list.list, "Groceries");
    EXPECT_FALSE(list.item);
    EXPECT_EQ(list.state, ConflictSubject::State::listTrashed);
    // A change to a list in the trash cannot be retried, unlike the checked item in the trash,
    // which is applied by restoring.
    EXPECT_FALSE(d.a.repository->canRetry(d.a.repository->conflicts()[1]));
}
