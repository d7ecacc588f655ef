/*
 * Tests ListRepository through a RepositoryFixture that supplies the store, a controllable clock,
 * an account, a crypto helper and a fake backend client, and can restart, close and reopen the
 * repository on the same files. Local-mode tests check that each change shows in lists() at once,
 * that a projection rebuilt from the store after a restart matches it, that trash is purged after
 * its time, and when widget writes are refused. Signed-in tests check the queued changes: their
 * base versions, their payload fields, and a draft box that the master key opens. Lifecycle and
 * error tests check that a locked vault, a closed repository or an unknown target fails with a
 * named error and writes nothing.
 */
#include "core/common/errors.h"
#include "core/common/utc_time.h"
#include "support/error_code.h"
#include "support/repository_fixture.h"

#include <SQLiteCpp/Database.h>

#include <QDir>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::runTask;
using Fixture = pw::test::RepositoryFixture;
using pw::test::errorOf;

namespace {

// Builds item or list content from a name plus extra keys, which override the name if repeated.
// For example, named("Milk", {{"position", 0}}) gives {"name":"Milk","position":0}.
Json named(const std::string& name, Json extra = Json::object())
{
    Json content = {{"name", name}};
    for (auto& [key, value] : extra.items())
        content[key] = value;
    return content;
}

// Lists item names in the list's order and marks trashed items with " (trash)", so a single vector
// comparison checks both order and trash state.
std::vector<std::string> itemNames(const ListViewData& list)
{
    std::vector<std::string> names;
    for (const auto& item : list.items)
        names.push_back((*item.entry)["name"].get<std::string>() + (item.deleted() ? " (trash)" : ""));
    return names;
}

} // namespace

TEST(ListRepositoryLocalMode, EveryChangeShowsAtOnceAndSurvivesARestart)
{
    Fixture f;
    auto& repo = *f.repository;
    // Counts every emission of changed from the repository.
    QSignalSpy notified(&repo, &ListRepository::changed);

    // The "custom" key is a field the repository does not know, passed along with a color. Two
    // items are created with the list.
    runTask(repo.create(named("Groceries", {{"color", 0xFF112233}, {"custom", "kept"}}),
                        {named("Milk", {{"position", 0}}), named("Bread", {{"position", 1}})}));
    // Sixty seconds pass, so the two lists have different creation times.
    f.clock.advance(60);
    runTask(repo.create(named("Chores")));
    EXPECT_GE(notified.count(), 2);
    ASSERT_EQ(repo.lists().size(), 2u);
    EXPECT_EQ((*repo.lists()[0].list)["name"], "Groceries"); // created first, shown first
    std::string groceries = f.list("Groceries").id();
    EXPECT_EQ(f.list("Groceries").color(), 0xFF112233u);
    // A list created with only a name gets defaultListColor and the "checklist" icon.
    EXPECT_EQ(f.list("Chores").color(), defaultListColor);
    EXPECT_EQ(f.list("Chores").icon(), "checklist");

    EXPECT_TRUE(runTask(repo.addWidgetItem(groceries, "Eggs")));
    const std::string milk = Fixture::item(f.list("Groceries"), "Milk").id();
    // Passing Milk's id makes this an edit of that item: it is renamed, moved to position 2 and
    // given a priority.
    runTask(repo.saveItem(groceries, named("Oat milk", {{"position", 2}, {"priority", "urgent"}}), milk));
    EXPECT_TRUE(runTask(repo.setItemDone(groceries, milk, true)));
    const std::string bread = Fixture::item(f.list("Groceries"), "Bread").id();
    // Bread is trashed and restored, so it ends up back among the live items, while Eggs stays in
    // the trash.
    runTask(repo.itemAction("item_delete", groceries, bread));
    runTask(repo.itemAction("item_restore", groceries, bread));
    const std::string eggs = Fixture::item(f.list("Groceries"), "Eggs").id();
    runTask(repo.itemAction("item_delete", groceries, eggs));
    // updateList replaces the list's content with just a name, which is why the export below holds
    // nothing but the name.
    runTask(repo.updateList(groceries, named("Weekly shop")));
    runTask(repo.listAction("list_archive", f.list("Chores").id(), {{"archived", true}}));
    runTask(repo.personal("favorite", groceries, {{"favorite", true}}));
    runTask(repo.setPreference("theme", "dark"));
    runTask(repo.setListCompletionCountVisible(groceries, false));

    auto check = [&] {
        const ListViewData& shop = f.list("Weekly shop");
        EXPECT_EQ(itemNames(shop), (std::vector<std::string>{"Oat milk", "Bread", "Eggs (trash)"}));
        const EntryData& oat = Fixture::item(shop, "Oat milk");
        EXPECT_EQ((*oat.entry)["done"], true);
        EXPECT_EQ(oat.priority(), EntryPriority::urgent);
        EXPECT_EQ(oat.position(), 2);
        // A trashed item is purged 30 days (2,592,000 seconds) after its deletion, and the clock
        // has not moved since Eggs was deleted.
        EXPECT_EQ(Fixture::item(shop, "Eggs").purgeAt(), f.clock.now().addSecs(60 * 60 * 24 * 30));
        EXPECT_TRUE(shop.favorite);
        EXPECT_TRUE(f.list("Chores").archived());
        EXPECT_EQ(f.repository->preferences()["theme"], "dark");
        EXPECT_FALSE(f.repository->showsListCompletionCount(groceries));
        EXPECT_TRUE(f.repository->showsListCompletionCount(f.list("Chores").id()));
        // The export leaves out the trashed Eggs and carries only each item's content keys, so
        // Bread has no done key.
        EXPECT_EQ(compactJson(ListRepository::exportList(shop)),
                  R"({"list":{"name":"Weekly shop"},"items":[{"name":"Oat milk","position":2,"priority":"urgent",)"
                  R"("done":true},{"name":"Bread","position":1}]})");
        EXPECT_FALSE(f.repository->decryptionFailed());
    };
    // What the screens get, record by record: a change projects only its list again, and must leave what a
    // projection of everything from the store gives.
    auto shown = [&] {
        Json all = Json::array();
        for (const auto& list : f.repository->lists()) {
            Json items = Json::array();
            for (const auto& item : list.items)
                items.push_back({*item.row, *item.entry});
            all.push_back({*list.row, *list.list, list.favorite, std::move(items)});
        }
        return compactJson(all);
    };
    check();
    std::string before = shown();
    // restart() rebuilds the repository from the files, and both the checks and the serialised
    // state must come out unchanged.
    f.restart();
    check();
    EXPECT_EQ(shown(), before);

    // Purging removes Eggs and the whole Chores list for good, and a second restart must show the
    // same projection again.
    runTask(f.repository->itemAction("item_purge", groceries, eggs));
    runTask(f.repository->listAction("list_purge", f.list("Chores").id()));
    runTask(f.repository->setItemDone(groceries, milk, false));
    before = shown();
    f.restart();
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(itemNames(f.list("Weekly shop")), (std::vector<std::string>{"Oat milk", "Bread"}));
    EXPECT_EQ(f.repository->lists().size(), 1u);
}

// Old goes to the trash, and the clock then moves 31 days, one day past the purge time.
TEST(ListRepositoryLocalMode, TrashedRecordsAreDroppedOnceTheirPurgeTimeHasPassed)
{
    Fixture f;
    runTask(f.repository->create(named("Old")));
    runTask(f.repository->create(named("Kept"), {named("a")}));
    runTask(f.repository->listAction("list_delete", f.list("Old").id()));
    f.clock.advance(31 * 24 * 60 * 60);
    // Any later write serves here. After it, Old is gone from both the projection and the stored
    // snapshot.
    runTask(f.repository->saveItem(f.list("Kept").id(), named("b")));
    ASSERT_EQ(f.repository->lists().size(), 1u);
    EXPECT_EQ(f.repository->snapshot()->lists.size(), 1u);
}

TEST(ListRepositoryWidgets, WritesOnlyToWritableActiveListsAndPositionsAfterTheLast)
{
    Fixture f;
    auto& repo = *f.repository;
    // Positions 0, 5 and 2 are given out of order, so the highest is not the last item created.
    runTask(repo.create(named("L"), {named("p0", {{"position", 0}}), named("p5", {{"position", 5}}),
                                     named("p2", {{"position", 2}})}));
    const std::string id = f.list("L").id();
    runTask(repo.itemAction("item_delete", id, Fixture::item(f.list("L"), "p5").id()));
    EXPECT_TRUE(runTask(repo.addWidgetItem(id, "new")));
    // The trashed p5 still counts, so the new widget item goes one past the highest position, 5 +
    // 1 = 6.
    EXPECT_EQ(Fixture::item(f.list("L"), "new").position(), 6);

    const std::string p0 = Fixture::item(f.list("L"), "p0").id();
    const auto versionBefore = (*Fixture::item(f.list("L"), "p0").row)["version"];
    // Setting the value an item already has still reports success, but its row version stays the
    // same.
    EXPECT_TRUE(runTask(repo.setItemDone(id, p0, false))); // already not done: nothing written
    EXPECT_EQ((*Fixture::item(f.list("L"), "p0").row)["version"], versionBefore);
    // A trashed item, an unknown item, an archived list, a trashed list and an unknown list each
    // give false instead of an error.
    EXPECT_FALSE(runTask(repo.setItemDone(id, Fixture::item(f.list("L"), "p5").id(), true))); // in the trash
    EXPECT_FALSE(runTask(repo.setItemDone(id, "no-such-item", true)));

    runTask(repo.listAction("list_archive", id, {{"archived", true}}));
    EXPECT_FALSE(runTask(repo.addWidgetItem(id, "x")));
    EXPECT_FALSE(runTask(repo.setItemDone(id, p0, true)));
    runTask(repo.listAction("list_archive", id, {{"archived", false}}));
    runTask(repo.listAction("list_delete", id));
    EXPECT_FALSE(runTask(repo.addWidgetItem(id, "x")));
    EXPECT_FALSE(runTask(repo.addWidgetItem("unknown", "x")));
}

TEST(ListRepositorySignedIn, ChangesAreQueuedWithTheirBaseAndDraft)
{
    // true starts the fixture signed in, so each change is queued for the server as well as
    // applied locally.
    Fixture f(true);
    auto& repo = *f.repository;
    runTask(repo.create(named("L"), {named("a")}));
    const std::string id = f.list("L").id();
    const std::string a = Fixture::item(f.list("L"), "a").id();
    runTask(repo.saveItem(id, named("b")));
    runTask(repo.saveItem(id, named("a2"), a));
    runTask(repo.saveItem(id, named("a3"), a));
    runTask(repo.personal("favorite", id, {{"favorite", true}}));
    runTask(repo.personal("favorite", id, {{"favorite", false}}));
    // The six queued changes are: the list create, b's create, two edits of a, and two favorite
    // toggles.
    runTask(repo.setListCompletionCountVisible(id, true)); // already shown: nothing queued

    const auto& changes = repo.changes();
    ASSERT_EQ(changes.size(), 6u);
    auto data = [&](std::size_t i) { return changes[i].body["data"]; };
    EXPECT_EQ(changes[0].body["action"], "create");
    EXPECT_EQ(changes[1].body["action"], "item_create");
    // A new item has no earlier version, so its base is 0.
    EXPECT_EQ(data(1)["base"], 0);
    EXPECT_EQ(changes[2].body["action"], "item_update");
    // Item a was created at version 1, so the first edit's base is 1.
    EXPECT_EQ(data(2)["base"], 1);
    EXPECT_EQ(data(3)["base"], 2); // the second edit builds on the version the first will produce
    // A personal record's data opens with its id, kind, base 0 and the list id, in that key order.
    EXPECT_EQ(compactJson(data(4)).rfind(R"({"id":")" + id + R"(","kind":"favorite","base":0,"list_id":")", 0), 0u);
    // The second toggle builds on the version the first produced.
    EXPECT_EQ(data(5)["base"], 1);
    EXPECT_EQ(repo.pendingCount(), 6);
    // An item change also carries the key version and an envelope alongside the list id and base.
    for (const auto& key : {"list_id", "base", "key_version", "envelope"})
        EXPECT_TRUE(data(2).contains(key)) << key;
    // Each change is stamped with the clock's current time as UTC text.
    EXPECT_EQ(changes[2].body["time"], utcText(f.clock.now()));

    // The draft box opens with the master key and holds what the user typed and the content it was made from.
    const Json draft = f.crypto.openJson(changes[3].body["draft_box"], f.masterKey.view(), "draft",
                                         {f.userId, changes[3].id});
    // base is the content the edit started from, that is a2 as left by the first edit.
    EXPECT_EQ(compactJson(draft), R"({"entry":{"name":"a3"},"owned":true,"base":{"name":"a2"}})");
    // Item a has had two edits on top of version 1, so locally it is at version 3.
    EXPECT_EQ((*Fixture::item(f.list("L"), "a3").row)["version"], 3);
    EXPECT_FALSE(f.list("L").favorite);

    // After the restart, the queue and the locally applied edits both come back from the store.
    f.restart();
    EXPECT_EQ(f.repository->changes().size(), 6u);
    EXPECT_EQ(itemNames(f.list("L")), (std::vector<std::string>{"a3", "b"}));
}

TEST(ListRepositorySignedIn, ALockedVaultWritesNothing)
{
    Fixture f(true);
    runTask(f.repository->create(named("L")));
    const std::string id = f.list("L").id();
    // With the vault locked, every write below fails with "locked", and only L's create remains,
    // both in memory and in the store.
    f.account->lock();
    EXPECT_EQ(errorOf([&] { runTask(f.repository->create(named("M"))); }), "locked");
    EXPECT_EQ(errorOf([&] { runTask(f.repository->saveItem(id, named("x"))); }), "locked");
    EXPECT_EQ(errorOf([&] { runTask(f.repository->personal("trust", "u", Json::object())); }), "locked");
    EXPECT_EQ(f.repository->changes().size(), 1u);
    EXPECT_EQ(runTask(f.rawStore()->changes()).size(), 1u);
}

TEST(ListRepositoryLifecycle, CloseWipesKeysAndFailsLaterTasks)
{
    Fixture f;
    runTask(f.repository->create(named("L")));
    const std::string id = f.list("L").id();
    // This save is started before close(). It still finishes and is stored, as the reopen below
    // shows.
    auto pending = f.repository->saveItem(id, named("queued before close"));
    auto closing = f.repository->close();
    // Started after close(), this save fails with "closed" and is not written.
    auto late = f.repository->saveItem(id, named("after close"));
    runTask(std::move(pending));
    runTask(std::move(closing));
    EXPECT_EQ(errorOf([&] { runTask(std::move(late)); }), "closed");
    EXPECT_TRUE(f.repository->lists().empty());
    // Closing clears the loaded lists and wipes the master key from the account.
    EXPECT_FALSE(f.account->hasMasterKey());
    f.repository.reset();
    f.open();
    EXPECT_EQ(itemNames(f.list("L")), std::vector<std::string>{"queued before close"});
}

TEST(ListRepositoryErrors, UnknownListsItemsAndActionsFailWithoutWriting)
{
    Fixture f(true);
    runTask(f.repository->create(named("L")));
    const std::string id = f.list("L").id();
    // getList fails at once, without a task. Each of these failures leaves L's create as the only
    // queued change.
    EXPECT_EQ(errorOf([&] { f.repository->getList("nope"); }), "not_found");
    EXPECT_EQ(errorOf([&] { runTask(f.repository->updateList("nope", named("x"))); }), "not_found");
    EXPECT_EQ(errorOf([&] { runTask(f.repository->saveItem(id, named("x"), std::string("nope"))); }), "not_found");
    EXPECT_EQ(errorOf([&] { runTask(f.repository->itemAction("item_explode", id, "x")); }), "Invalid action");
    EXPECT_EQ(f.repository->changes().size(), 1u);
}

TEST(ListRepositoryErrors, AnInvitationWithoutAWholeKeyVersionIsRefused)
{
    // The server's answer: a text, a number no integer holds or none at all is a malformed invitation, never a
    // conversion out of range or an exception of the JSON library.
    Fixture f(true);
    // Each string is parsed as JSON and becomes key_version: a string, a number out of integer
    // range, a fraction and zero. nullptr leaves the key out.
    for (const char* keyVersion : std::initializer_list<const char*>{"\"1\"", "1e300", "1.5", "0", nullptr}) {
        Json invitation = {{"id", "i"}, {"owner_id", "o"}, {"list_id", "l"}, {"role", "editor"},
                           {"owner_keys", f.crypto.publicKeys(f.masterKey.view(), "o")}};
        if (keyVersion)
            invitation["key_version"] = parseJson(keyVersion);
        // The fake backend answers every call with this invitation.
        f.client->answer = [invitation](const pw::test::FakeBackendClient::Call&) { return invitation; };
        EXPECT_EQ(errorOf([&] { runTask(f.repository->accept(invitation)); }), "Invitation identity")
            << (keyVersion ? keyVersion : "none");
    }
}

TEST(ListRepositoryLifecycle, AStoredSnapshotThatIsNotAnObjectFailsTheStart)
{
    Fixture f;
    runTask(f.repository->create(named("L")));
    // The repository is closed first, so the second connection below can change the file.
    f.close();
    {
        SQLite::Database db(QDir(f.dir.path()).filePath(LocalStore::fileName("local")).toStdString(),
                            SQLite::OPEN_READWRITE);
        // A JSON array is well-formed but is not the object a snapshot must be, so opening the
        // repository throws FormatError.
        db.exec("update snapshot set body='[]'");
    }
    EXPECT_THROW(f.open(), FormatError);
}
