// Devices and accounts syncing through the real server: convergence, conflicts, offline work, revocation, sharing
// and key rotation.
#include "client_e2e_support.h"
#include "core/backend/realtime_client.h"
#include "core/common/errors.h"
#include "core/database/local_store.h"
#include "core/sync/list_keys.h"
#include "core/sync/list_repository.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pw;
using namespace pw::e2e;

namespace {

// Content with only a name; the tests find lists and items by this name.
Json named(const std::string& name) { return {{"name", name}}; }

} // namespace

// Neither device syncs by hand here: both open their lists listening, so b learns of a's change
// only through the realtime signal, within 15 seconds.
TEST(Sync, TwoDevicesOfOneAccountConvergeThroughTheRealtimeSignal)
{
    const Json account = confirmedAccount();
    Node a, b;
    a.firstDevice(account);
    // b joins the account as a second device with a.words.
    b.laterDevice(account, a.words);
    a.openLists();
    b.openLists();

    finish(a.lists().create(named("Groceries"), {named("Milk")}));
    // ASSERT, because milk is dereferenced below.
    ASSERT_TRUE(waitUntil([&] { return b.item("Groceries", "Milk") != nullptr; }, 15s)) << "b never saw the list";

    const EntryData* milk = b.item("Groceries", "Milk");
    // Passing the item's id edits it in place; saveItem without an id, as in later tests, adds an
    // item.
    finish(b.lists().saveItem(b.list("Groceries")->id(), named("Oat milk"), milk->id()));
    EXPECT_TRUE(waitUntil([&] { return a.item("Groceries", "Oat milk") != nullptr; }, 15s)) << "a never saw the edit";
    // Both queues must drain, so no edit is left waiting for the server.
    EXPECT_TRUE(waitUntil([&] { return a.lists().pendingCount() == 0 && b.lists().pendingCount() == 0; }, 15s));
}

// What the screens see of an account: every list and item with its version and content, in order.
Json shown(const ListRepository& lists)
{
    // Versions and deleted_at are included, so two devices with the same text but different
    // versions or deletions compare unequal; lists and items keep the order the repository gives.
    Json out = Json::array();
    for (const auto& list : lists.lists()) {
        Json items = Json::array();
        for (const auto& item : list.items)
            items.push_back({item.id(), (*item.row)["version"], *item.entry, (*item.row)["deleted_at"]});
        out.push_back({list.id(), list.version(), *list.list, list.archived(), list.deleted(), items});
    }
    return out;
}

// Both devices open their lists without listening, so data moves only at the explicit syncs: a
// pushes, then b pulls.
TEST(Sync, ADeviceThatAppliesChangesShowsWhatTheDeviceThatMadeThemShows)
{
    const Json account = confirmedAccount();
    Node a, b;
    a.firstDevice(account);
    b.laterDevice(account, a.words);
    a.openLists(false);
    b.openLists(false);
    for (const char* name : {"One", "Two", "Three", "Four", "Five"})
        finish(a.lists().create(named(name), {named(std::string(name) + " 1"), named(std::string(name) + " 2")}));
    finish(a.lists().sync());
    finish(b.lists().sync());
    // ASSERT: the later comparisons only mean something if the starting views already match.
    ASSERT_EQ(shown(b.lists()), shown(a.lists()));

    // Changes in some lists, others left alone; b learns them in one cycle.
    finish(a.lists().saveItem(a.list("One")->id(), named("One edited"), a.item("One", "One 1")->id()));
    // The delete shows in the comparison through the item's deleted_at.
    finish(a.lists().itemAction("item_delete", a.list("Two")->id(), a.item("Two", "Two 2")->id()));
    // No item id, so this adds a third item to Three.
    finish(a.lists().saveItem(a.list("Three")->id(), named("Three 3")));
    finish(a.lists().updateList(a.list("Four")->id(), named("Four renamed")));
    finish(a.lists().sync());
    finish(b.lists().sync());
    EXPECT_EQ(shown(b.lists()), shown(a.lists()));

    // Archive and purge get a round of their own after the edits have settled on both sides.
    finish(a.lists().listAction("list_archive", a.list("Five")->id(), {{"archived", true}}));
    // Purges whatever item is last in Two's view.
    finish(a.lists().itemAction("item_purge", a.list("Two")->id(), a.list("Two")->items.back().id()));
    finish(a.lists().sync());
    finish(b.lists().sync());
    EXPECT_EQ(shown(b.lists()), shown(a.lists()));
}

TEST(Sync, ARefusedChangeBecomesAConflictThatCanBeRetriedOrDiscarded)
{
    const Json account = confirmedAccount();
    Node a, b;
    a.firstDevice(account);
    b.laterDevice(account, a.words);
    a.openLists();
    b.openLists(false); // b hears of a's edit only when it syncs itself

    finish(a.lists().create(named("Chores"), {named("Dishes")}));
    finish(a.lists().sync());
    finish(b.lists().sync());
    // The ids are read on b after its sync, which also shows the list reached b.
    const std::string listId = b.list("Chores")->id();
    const std::string itemId = b.item("Chores", "Dishes")->id();

    // a's edit and sync raise the item's version on the server before b writes.
    finish(a.lists().saveItem(listId, named("Dishes (a)"), itemId));
    finish(a.lists().sync());
    // b still builds on the old version: the server refuses, and the next change of the item waits behind it.
    finish(b.lists().saveItem(listId, named("Dishes (b)"), itemId));
    finish(b.lists().sync());
    ASSERT_EQ(b.lists().conflicts().size(), 1u);
    EXPECT_EQ(b.lists().conflicts()[0].rejection, "version_conflict");
    EXPECT_NE(b.item("Chores", "Dishes (a)"), nullptr); // the view shows the server's version
    finish(b.lists().saveItem(listId, named("Dishes (b, again)"), itemId));
    finish(b.lists().sync());
    ASSERT_EQ(b.lists().conflicts().size(), 2u);
    // The second edit of the same item is refused with dependency, since the one before it is
    // still in conflict.
    EXPECT_EQ(b.lists().conflicts()[1].rejection, "dependency");

    // The later change is discarded (the waiting one would hold back a retry of the same item too); the refused
    // one is applied again on top of the server's version.
    finish(b.lists().discardConflict(b.lists().conflicts()[1]));
    ASSERT_EQ(b.lists().conflicts().size(), 1u);
    const PendingChange refused = b.lists().conflicts()[0];
    // The draft holds b's refused content and currentConflictValue the server's: Dishes (b)
    // against Dishes (a).
    const auto draft = b.lists().conflictDraft(refused);
    ASSERT_TRUE(draft);
    EXPECT_EQ((*draft)["entry"]["name"], "Dishes (b)");
    EXPECT_EQ((*b.lists().currentConflictValue(refused))["entry"]["name"], "Dishes (a)");
    EXPECT_TRUE(b.lists().canRetry(refused));
    // Retries with the unchanged draft; after b's sync nothing is left in conflict or pending, and
    // a then sees Dishes (b).
    finish(b.lists().retryConflict(refused, *draft));
    finish(b.lists().sync());
    EXPECT_TRUE(b.lists().conflicts().empty());
    EXPECT_EQ(b.lists().pendingCount(), 0);
    finish(a.lists().sync());
    EXPECT_NE(a.item("Chores", "Dishes (b)"), nullptr);
}

// b edits from the version and content it had before a's rename reached the server, so a's name
// and b's quantity meet on one item.
TEST(Sync, TwoDevicesChangingDifferentFieldsOfOneItemMergeWithoutReview)
{
    const Json account = confirmedAccount();
    Node a, b;
    a.firstDevice(account);
    b.laterDevice(account, a.words);
    a.openLists(false);
    b.openLists(false);
    finish(a.lists().create(named("Pantry"), {named("Flour")}));
    finish(a.lists().sync());
    finish(b.lists().sync());
    const std::string listId = b.list("Pantry")->id();
    const EntryData* flour = b.item("Pantry", "Flour");
    const std::string itemId = flour->id();
    // b's save below names this base, and with it the two field changes merge without a conflict.
    const EditBase opened{flour->row->at("version"), *flour->entry}; // b opens the item's editor

    Json renamed = *a.item("Pantry", "Flour")->entry;
    renamed["name"] = "Rye flour";
    finish(a.lists().saveItem(listId, renamed, itemId));
    finish(a.lists().sync());
    Json quantity = opened.content;
    quantity["quantity"] = 2;
    finish(b.lists().saveItem(listId, quantity, itemId, opened));
    finish(b.lists().sync());

    EXPECT_TRUE(b.lists().conflicts().empty());
    EXPECT_EQ(b.lists().pendingCount(), 0);
    finish(a.lists().sync());
    // Both devices must end with the merged item: a's name and b's quantity of 2.
    for (Node* node : {&a, &b}) {
        const EntryData* merged = node->item("Pantry", "Rye flour");
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ((*merged->entry)["quantity"], 2);
    }
}

TEST(Sync, OfflineChangesWaitAndGoOutOnceWhenTheServerIsBack)
{
    // A server of the test's own, so it can be killed and restarted on the same address without
    // touching the fixture's server.
    OwnServer server;
    const Json account = confirmedAccount();
    // The node talks to that server's base instead of the fixture's.
    Node node(server.base());
    node.firstDevice(account);
    node.openLists();
    finish(node.lists().create(named("Trip"), {named("Tent")}));
    finish(node.lists().sync());
    ASSERT_TRUE(node.lists().online());
    const std::string listId = node.list("Trip")->id();

    // With the server gone, the two new items are shown and queued: pending is 2, and online turns
    // false at the failed sync.
    server.kill();
    finish(node.lists().saveItem(listId, named("Stove")));
    finish(node.lists().saveItem(listId, named("Map")));
    finish(node.lists().sync());
    EXPECT_FALSE(node.lists().online());
    EXPECT_EQ(node.lists().pendingCount(), 2);
    EXPECT_NE(node.item("Trip", "Stove"), nullptr); // shown at once, before any server saw it
    // A copy of the queued changes, taken before they are sent, so the same operations can be
    // replayed below.
    const std::vector<PendingChange> queued = node.lists().changes();

    server.start();
    // Syncs again until the node is online, up to 30 seconds, while the server comes back; then
    // Tent, Stove and Map make 3 items.
    ASSERT_TRUE(waitUntil([&] {
        if (!node.lists().online())
            finish(node.lists().sync());
        return node.lists().online();
    }, 30s));
    EXPECT_EQ(node.lists().pendingCount(), 0);
    EXPECT_EQ(node.list("Trip")->items.size(), 3u);

    // The same operations once more: the server has applied them already and changes nothing.
    for (const auto& change : queued) {
        // Each replay reuses the change's own id as p_operation, with the action and data it was
        // queued with.
        Json parameters = {{"p_device", node.device.account().device()}, {"p_operation", change.id},
                           {"p_action", change.body["action"]}, {"p_data", change.body["data"]}};
        finish(node.device.rpc().rpc(QStringLiteral("pw_mutate"), parameters, 10s));
    }
    finish(node.lists().sync());
    // Still 3 items: the repeated operations created nothing.
    EXPECT_EQ(node.list("Trip")->items.size(), 3u);
}

TEST(Sync, ARevokedDeviceErasesItsData)
{
    const Json account = confirmedAccount();
    Node a, b;
    a.firstDevice(account);
    b.laterDevice(account, a.words);
    a.openLists();
    b.openLists(false);
    finish(a.lists().create(named("Secret")));
    finish(a.lists().sync());
    finish(b.lists().sync());
    ASSERT_NE(b.list("Secret"), nullptr);

    // a revokes b's device; b's next sync must wipe both what it shows and what it stored.
    finish(a.device.account().vault("revoke", {{"id", b.device.account().device()}}));
    finish(b.lists().sync());
    EXPECT_TRUE(b.lists().revoked());
    EXPECT_TRUE(b.lists().lists().empty());
    EXPECT_FALSE(b.device.account().hasMasterKey());
    // The store is reopened from b's directory, so the check covers what is on disk and not only
    // the view; it is closed again at the end.
    auto store = finish(LocalStore::forAccount(b.dir.path(), b.userId()));
    EXPECT_TRUE(finish(store->snapshot())->empty());
    EXPECT_TRUE(finish(store->changes()).empty());
    store->close();
}

TEST(Sharing, InviteAcceptEditViewLeaveAndRotate)
{
    // Three separate accounts with one device each: the owner, a member who stays and one who
    // leaves.
    Node owner, editor, leaver;
    const Json ownerAccount = confirmedAccount();
    const Json editorAccount = confirmedAccount();
    const Json leaverAccount = confirmedAccount();
    owner.firstDevice(ownerAccount);
    editor.firstDevice(editorAccount);
    leaver.firstDevice(leaverAccount);
    owner.openLists();
    editor.openLists();
    leaver.openLists();

    finish(owner.lists().create(named("Party"), {named("Cake")}));
    finish(owner.lists().sync());
    const std::string listId = owner.list("Party")->id();
    // Both people are invited as editors the same way: look up by e-mail, compare fingerprints,
    // invite, then the member syncs and accepts.
    const std::vector<std::pair<Node*, const Json*>> members = {{&editor, &editorAccount}, {&leaver, &leaverAccount}};
    for (const auto& [member, account] : members) {
        const Json lookup = finish(owner.lists().access("lookup", {{"list_id", listId}, {"email", (*account)["email"]}}));
        ASSERT_TRUE(lookup.is_object()) << lookup.dump();
        // Both people compare the same safety code.
        EXPECT_EQ(owner.crypto.fingerprint(lookup["user_id"].get<std::string>(), lookup["public_keys"]),
                  member->crypto.fingerprint(member->userId(), member->publicKeys()));
        finish(owner.lists().verifyAndInvite(listId, lookup, "editor"));

        finish(member->lists().sync());
        const std::vector<JsonRef> offered = member->lists().invitations();
        ASSERT_EQ(offered.size(), 1u);
        // The member checks the owner's fingerprint from the invitation against the owner's own,
        // the other direction of the comparison above.
        EXPECT_EQ(member->crypto.fingerprint((*offered[0])["owner_id"].get<std::string>(), (*offered[0])["owner_keys"]),
                  owner.crypto.fingerprint(owner.userId(), owner.publicKeys()));
        finish(member->lists().accept(*offered[0]));
        ASSERT_NE(member->item("Party", "Cake"), nullptr);
        EXPECT_EQ(member->list("Party")->role(), "editor");
    }

    // The editor's new item reaches the owner through the realtime signal; Cake and Candles are
    // the two items counted at the end.
    finish(editor.lists().saveItem(listId, named("Candles")));
    EXPECT_TRUE(waitUntil([&] { return owner.item("Party", "Candles") != nullptr; }, 15s));

    // Made a viewer, the member's writes are refused and kept as conflicts.
    finish(owner.lists().rotate(listId, editor.userId(), std::nullopt, std::string("viewer")));
    // The editor learns its new role only when it syncs.
    finish(editor.lists().sync());
    EXPECT_FALSE(editor.list("Party")->writable());
    EXPECT_EQ(editor.list("Party")->role(), "viewer");
    finish(editor.lists().saveItem(listId, named("Balloons")));
    finish(editor.lists().sync());
    ASSERT_EQ(editor.lists().conflicts().size(), 1u);
    EXPECT_EQ(editor.lists().conflicts()[0].rejection, "permission_changed");
    EXPECT_FALSE(editor.lists().canRetry(editor.lists().conflicts()[0]));
    EXPECT_FALSE(editor.lists().conflictDraft(editor.lists().conflicts()[0])); // someone else's list, read-only now

    // Leaving asks the owner for a new key.
    finish(leaver.lists().command("leave", {{"list_id", listId}}));
    // The list disappears from the leaver's view at once, before the owner has synced.
    EXPECT_EQ(leaver.list("Party"), nullptr);
    finish(owner.lists().sync());
    EXPECT_TRUE(owner.list("Party")->rotationRequired());

    // A removed member can open nothing sealed under the new key.
    const Json oldRecord = *owner.list("Party")->row;
    // The old list key is opened from the record taken before rotation, with the owner's master
    // key, so it can be tried on the rotated row.
    const SecretBytes oldKey = owner.crypto.open(oldRecord["key_box"], owner.device.account().masterKey(), "owner-key",
                                                 {owner.userId(), listId, oldRecord["key_version"].get<std::int64_t>()});
    // This rotation drops the editor: after its sync the editor no longer has the list.
    finish(owner.lists().rotate(listId, std::nullopt, editor.userId()));
    finish(owner.lists().sync());
    const ListViewData* rotated = owner.list("Party");
    ASSERT_NE(rotated, nullptr);
    EXPECT_FALSE(rotated->rotationRequired());
    const std::int64_t newVersion = (*rotated->row)["key_version"].get<std::int64_t>();
    // One rotation raises key_version by exactly one.
    EXPECT_EQ(newVersion, oldRecord["key_version"].get<std::int64_t>() + 1);
    // The rotated row, sealed under the new version, must fail authentication with the old key.
    EXPECT_THROW(decryptContent(owner.crypto, *rotated->row, oldKey.view(), "list", listId, listId, newVersion),
                 CipherAuthError);
    finish(editor.lists().sync());
    EXPECT_EQ(editor.list("Party"), nullptr);
    // Two items, Cake and Candles; the viewer's Balloons never reached the server.
    EXPECT_EQ(owner.list("Party")->items.size(), 2u);
}

TEST(Sharing, AListTooLargeForOneRequestIsRotatedInParts)
{
    Node owner, member;
    const Json ownerAccount = confirmedAccount();
    const Json memberAccount = confirmedAccount();
    owner.firstDevice(ownerAccount);
    member.firstDevice(memberAccount);
    owner.openLists();
    member.openLists();

    const std::string note(40000, 'n'); // each item near the largest envelope
    constexpr int count = 30;           // about 1.6 MB sealed: more than one request may carry
    std::vector<Json> items;            // half of them with the list, as many as one request may carry
    // Fifteen items go with the create, 15 × 40,000 = 600,000 characters of note; the other
    // fifteen are added one by one.
    for (int i = 0; i < count / 2; ++i)
        items.push_back(Json{{"name", "item " + std::to_string(i)}, {"note", note}});
    finish(owner.lists().create(named("Big"), items));
    const std::string listId = owner.list("Big")->id();
    for (int i = count / 2; i < count; ++i)
        finish(owner.lists().saveItem(listId, Json{{"name", "item " + std::to_string(i)}, {"note", note}}));
    finish(owner.lists().sync());
    // ASSERT that all 30 items reached the server, so the rotation has every item to re-seal.
    ASSERT_EQ(owner.lists().pendingCount(), 0);

    const Json lookup = finish(owner.lists().access("lookup", {{"list_id", listId}, {"email", memberAccount["email"]}}));
    finish(owner.lists().verifyAndInvite(listId, lookup, "editor"));
    finish(member.lists().sync());
    finish(member.lists().accept(*member.lists().invitations().at(0)));

    // A plain rotation of the whole list; the member must then read key_version 2 and every note
    // in full.
    finish(owner.lists().rotate(listId));
    finish(member.lists().sync());
    const ListViewData* rotated = member.list("Big");
    ASSERT_NE(rotated, nullptr);
    EXPECT_EQ((*rotated->row)["key_version"], 2);
    ASSERT_EQ(rotated->items.size(), static_cast<std::size_t>(count));
    // Every note must come through the rotation unchanged, all 40,000 characters.
    for (const auto& item : rotated->items)
        EXPECT_EQ((*item.entry)["note"], note);
}
