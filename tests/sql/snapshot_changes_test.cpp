// Over random histories of accounts that share lists, the changes since a revision applied to the snapshot a
// device kept give exactly the full snapshot, whichever revisions the devices last read.
#include "support/backend.h"

#include "core/common/json.h"
#include "core/model/snapshot_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace pwtest;

namespace {

constexpr int accounts = 4;
constexpr int steps = 120;

// One account's device as the history tracks it; the snapshot it keeps is what the changes answers
// are applied to.
struct Device {
    // The identity sent with every call for this device; deleteMember replaces it with a new
    // account's caller.
    Caller caller;
    pw::SnapshotRef stored; // as the device keeps it
    bool expired = false;   // a trash period ended since its last read, which moves no revision
};

// Runs one seeded random history of mutations across several accounts through the backend. After
// each step it lets devices read at random and checks that the kept snapshot plus the changes
// answer equals a fresh full snapshot. The same seed gives the same sequence of choices, and log_
// collects the steps so a failing assertion prints how the state was reached.
class History {
public:
    // Each account starts with a null kept snapshot, so its first read takes a full answer instead
    // of changes.
    explicit History(unsigned seed) : random_(seed)
    {
        for (int i = 0; i < accounts; ++i)
            devices_.push_back({ backend_.newAccount(), nullptr });
    }

    void run()
    {
        // Repeated entries weight the draw: item_change, share and rotate each appear twice among
        // the 15 entries, so each is drawn with chance 2/15 against 1/15 for the rest.
        const std::vector<std::pair<const char*, std::function<void(Device&)>>> actions = {
            { "create", [this](Device& d) { create(d); } },
            { "item_create", [this](Device& d) { itemCreate(d); } },
            { "item_change", [this](Device& d) { itemChange(d); } },
            { "item_change", [this](Device& d) { itemChange(d); } },
            { "list_change", [this](Device& d) { listChange(d); } },
            { "favorite", [this](Device& d) { favorite(d); } },
            { "share", [this](Device& d) { share(d); } },
            { "share", [this](Device& d) { share(d); } },
            { "decline", [this](Device& d) { decline(d); } },
            { "leave", [this](Device& d) { leave(d); } },
            { "rotate", [this](Device& d) { rotate(d); } },
            { "rotate", [this](Device& d) { rotate(d); } },
            { "expire", [this](Device& d) { expire(d); } },
            { "revoke_device", [this](Device& d) { revokeDevice(d); } },
            { "delete_member", [this](Device& d) { deleteMember(d); } },
        };
        // Two lists per account before any random step, so actions that need an owned or visible
        // list usually find one.
        for (auto& device : devices_) {
            create(device);
            create(device);
        }
        // An ASSERT in read only leaves read, so the loop checks HasFailure itself and stops the
        // history at the first failed check instead of piling up more failures on a broken state.
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            Device& actor = devices_[pick(devices_.size())];
            const auto& [name, action] = actions[pick(actions.size())];
            // Each log line holds the step number, the action and the first 8 characters of the
            // actor's user id, and ends with the outcome text the action appends.
            log_ += std::to_string(step) + " " + name + " by " + actor.caller.user.substr(0, 8) + ": ";
            action(actor);
            log_ += "\n";
            // Each device reads with chance 0.5 after each step, so devices fall behind by varying
            // numbers of revisions before their next changes read.
            for (auto& device : devices_) {
                if (chance(0.5))
                    read(device);
            }
        }
        // A closing read on every device, so each history ends with a check for all of them,
        // however far they lag.
        for (auto& device : devices_)
            read(device);
    }

private:
    // Uniform index in [0, count - 1]; count must not be zero, since count - 1 would wrap to the
    // largest size_t.
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // One of the texts of a query's first column, or none.
    std::optional<std::string> any(const std::string& sql, const std::vector<Value>& params)
    {
        std::vector<std::string> found;
        for (const auto& row : backend_.db().rows(sql + " order by 1", params))
            found.push_back(*row[0]);
        if (found.empty())
            return std::nullopt;
        return found[pick(found.size())];
    }

    // Parses the text the query yields, or gives JSON null when there is no row or the value is
    // null.
    json fetch(const std::string& sql, const std::vector<Value>& params)
    {
        const Value text = backend_.db().value(sql, params);
        return text ? json::parse(*text) : json(nullptr);
    }

    // Random actions often carry stale versions or target things that no longer allow them. The
    // mutation's outcome is only logged, so the history checks just the snapshot reads.
    void attempt(const Caller& caller, const std::string& action, const json& data)
    {
        log_ += action + " " + outcome([&] { backend_.mutate(caller, action, data); });
    }

    // Lists the caller sees: own ones and shared ones.
    static std::string seen() { return "(l.owner_id = $1 or exists (select from pw_members m where m.list_id = l.id and m.user_id = $1))"; }

    // Adds a list with 0 to 3 items, from pick(4).
    void create(Device& d)
    {
        backend_.createList(d.caller, static_cast<int>(pick(4)));
        log_ += "create ok ";
    }

    // New items are sent with base 0, and the key version is copied from the list's current row so
    // it matches the list's key.
    void itemCreate(Device& d)
    {
        const auto list = any("select l.id::text from pw_lists l where " + seen(), { d.caller.user });
        if (!list)
            return;
        const json keyVersion = backend_.row("pw_lists", "id = $1", { *list })["key_version"];
        attempt(d.caller, "item_create",
            { { "id", newUuid() }, { "list_id", *list }, { "base", 0 }, { "key_version", keyVersion },
                { "envelope", envelope("new") } });
    }

    void itemChange(Device& d)
    {
        // The query only finds items in lists the caller owns or is a member of.
        const auto id = any("select i.id::text from pw_items i join pw_lists l on l.id = i.list_id where " + seen(),
            { d.caller.user });
        if (!id)
            return;
        const json item = backend_.row("pw_items", "id = $1", { *id });
        // item_update appears twice, so it is picked 2 times in 5. Only an update carries a key
        // version and a new envelope; the other actions send just id, list and base.
        static const char* const actions[] = { "item_update", "item_update", "item_delete", "item_restore",
            "item_purge" };
        const std::string action = actions[pick(5)];
        json data = { { "id", *id }, { "list_id", item["list_id"] }, { "base", item["version"] } };
        if (action == "item_update") {
            data["key_version"] = item["key_version"];
            data["envelope"] = envelope("edit " + std::to_string(pick(1000)));
        }
        attempt(d.caller, action, data);
    }

    void listChange(Device& d)
    {
        // Only lists the caller owns, since list actions belong to the owner.
        const auto list = any("select id::text from pw_lists where owner_id = $1", { d.caller.user });
        if (!list)
            return;
        const json row = backend_.row("pw_lists", "id = $1", { *list });
        static const char* const actions[] = { "list_update", "list_archive", "list_delete", "list_restore",
            "list_purge" };
        const std::string action = actions[pick(5)];
        json data = { { "list_id", *list }, { "base", row["version"] } };
        if (action == "list_update") {
            data["key_version"] = row["key_version"];
            data["envelope"] = envelope("renamed " + std::to_string(pick(1000)));
        } else if (action == "list_archive") {
            // Random true or false, so an archive step can also unarchive a list.
            data["archived"] = chance(0.5);
        }
        attempt(d.caller, action, data);
    }

    void favorite(Device& d)
    {
        const auto list = any("select l.id::text from pw_lists l where " + seen(), { d.caller.user });
        if (!list)
            return;
        // The base is 0 when the caller has no favorite record for this list yet, and that
        // record's version otherwise. The same list id goes in as both the record id and list_id.
        const json record = backend_.row("pw_personal", "user_id = $1 and kind = 'favorite' and id = $2",
            { d.caller.user, *list });
        attempt(d.caller, "personal",
            { { "kind", "favorite" }, { "id", *list }, { "list_id", *list },
                { "base", record.is_null() ? json(0) : record["version"] }, { "envelope", envelope("favorite") } });
    }

    // Gives null when the draw lands on d itself, so with 4 accounts about one share in four does
    // nothing.
    Device* other(const Device& d)
    {
        Device& target = devices_[pick(devices_.size())];
        return &target == &d ? nullptr : &target;
    }

    void share(Device& d)
    {
        const auto list = any("select id::text from pw_lists where owner_id = $1", { d.caller.user });
        Device* target = other(d);
        if (!list || !target)
            return;
        const std::string role = chance(0.5) ? "editor" : "viewer";
        // The invite may fail, for example for a current member, so the lookup afterwards takes
        // any pending invitation for this list and target, new or older.
        log_ += "invite " + outcome([&] { backend_.invite(d.caller, *list, target->caller, role); });
        const auto invitation = any("select id::text from pw_invitations where list_id = $1 and target_id = $2",
            { *list, target->caller.user });
        // The target accepts 70% of the time, passing the inviting owner's public keys; the rest
        // stay pending for decline or for later.
        if (invitation && chance(0.7))
            attempt(target->caller, "accept", { { "id", *invitation }, { "owner_keys", d.caller.keys } });
    }

    void decline(Device& d)
    {
        const auto invitation = any("select id::text from pw_invitations where target_id = $1", { d.caller.user });
        if (invitation)
            attempt(d.caller, "decline", { { "id", *invitation } });
    }

    void leave(Device& d)
    {
        const auto list = any("select list_id::text from pw_members where user_id = $1", { d.caller.user });
        if (list)
            attempt(d.caller, "leave", { { "list_id", *list } });
    }

    // A rotation of one of the caller's lists: maybe removing a member, with new roles for the others.
    void rotate(Device& d)
    {
        const auto list = any("select id::text from pw_lists where owner_id = $1", { d.caller.user });
        if (!list)
            return;
        // Half the time one current member, if any, is removed; otherwise target is a null value.
        const Value target = chance(0.5)
            ? Value(any("select user_id::text from pw_members where list_id = $1", { *list }))
            : Value();
        // Builds the rotate payload in SQL from current rows. base is the list's version and
        // key_version is one past the current one. It lists every live item with its current
        // version and every member except the target; "is distinct from" keeps all members when
        // target is null. All kept members get one role, viewer when pick(2) gave 1 and editor
        // otherwise, with their public keys from pw_vaults.
        const json data = fetch(
            "select jsonb_build_object('list_id', l.id, 'base', l.version, 'key_version', l.key_version + 1, "
            "'target', $2::uuid, 'owner_key', $3::jsonb, 'envelope', $3::jsonb, "
            "'items', (select coalesce(jsonb_agg(jsonb_build_object('id', i.id, 'version', i.version, "
            "  'envelope', $3::jsonb) order by i.id), '[]') from pw_items i "
            "  where i.list_id = l.id and pw_internal.live(i.purge_at)), "
            "'members', (select coalesce(jsonb_agg(jsonb_build_object('user_id', m.user_id, "
            "  'role', case when $4 = 1 then 'viewer' else 'editor' end, 'public_keys', v.public_keys, "
            "  'envelope', $5::jsonb) order by m.user_id), '[]') from pw_members m "
            "  join pw_vaults v on v.user_id = m.user_id "
            "  where m.list_id = l.id and m.user_id is distinct from $2::uuid))::text "
            "from pw_lists l where l.id = $1",
            { *list, target, envelope("rotated").dump(), std::to_string(pick(2)), pwtest::share("rotated").dump() });
        attempt(d.caller, "rotate", data);
    }

    // Something goes to the trash, and its trash period ends: no revision moves for the end.
    void expire(Device& d)
    {
        // First trashes an item the caller sees, unless it is already trashed.
        std::string table = "pw_items";
        auto id = any("select i.id::text from pw_items i join pw_lists l on l.id = i.list_id where " + seen(),
            { d.caller.user });
        if (id) {
            const json item = backend_.row("pw_items", "id = $1", { *id });
            if (item["deleted_at"].is_null())
                attempt(d.caller, "item_delete", { { "id", *id }, { "list_id", item["list_id"] }, { "base", item["version"] } });
        }
        // With chance 0.3, or when no item was found, an owned list is trashed instead, and that
        // list becomes the row whose trash period ends.
        if (chance(0.3) || !id) {
            table = "pw_lists";
            id = any("select id::text from pw_lists where owner_id = $1", { d.caller.user });
            if (!id)
                return;
            const json list = backend_.row("pw_lists", "id = $1", { *id });
            if (list["deleted_at"].is_null())
                attempt(d.caller, "list_delete", { { "list_id", *id }, { "base", list["version"] } });
        }
        // Only a trashed row gets a purge_at of the current clock time, so its trash period has
        // ended by the next read.
        backend_.db().run("update " + table + " set purge_at = clock_timestamp() where id = $1 and deleted_at is not null",
            { *id });
        // Every device is flagged even if no row changed. An "unchanged" answer cannot reflect the
        // ended period, so read skips its equality check for flagged devices.
        for (auto& device : devices_)
            device.expired = true;
        log_ += " expired";
    }

    void revokeDevice(Device& d)
    {
        // A second device is added to the account through recovery and then revoked, so the device
        // the history reads with stays in use.
        const std::string device = backend_.addDevice(d.caller);
        log_ += "revoke " + outcome([&] { backend_.vault(d.caller, "revoke", { { "id", device } }); });
    }

    // A member deletes its account; a new account takes its place in the history.
    void deleteMember(Device& d)
    {
        // Only accounts that are a member of some list are deleted.
        if (!backend_.db().value("select 1 from pw_members where user_id = $1", { d.caller.user }))
            return;
        log_ += "delete " + outcome([&] { backend_.deleteAccount(d.caller, d.caller.user); });
        // The new account starts with a null kept snapshot, so its next read is full.
        d = Device { backend_.newAccount(), nullptr };
    }

    pw::Json answer(const Device& d, const pw::Json& revision)
    {
        // The third argument true asks for the changes form of the answer; a null revision asks
        // for a full answer. The JSON is then carried over to pw::Json by dumping and reparsing
        // its text.
        const json text = backend_.call(d.caller, "select public.pw_snapshot($1::uuid, $2::bigint, true)::text",
            { d.caller.device, revision.is_null() ? Value() : Value(std::to_string(revision.get<long long>())) });
        return pw::parseJson(text.dump());
    }

    // The device reads what changed since its revision; what it then holds must be the full snapshot.
    void read(Device& d)
    {
        // The first read just stores the full snapshot; there is nothing to compare yet.
        if (!d.stored) {
            d.stored = pw::Snapshot::fromJson(answer(d, pw::Json()));
            d.expired = false;
            return;
        }
        // Either order: the full read may delete records whose trash period ended, or leave that to the other.
        const bool fullFirst = chance(0.5);
        pw::Json full;
        if (fullFirst)
            full = answer(d, pw::Json());
        // Changes since the revision the device last stored.
        pw::Json changes = answer(d, d.stored->revision());
        if (!fullFirst)
            full = answer(d, pw::Json());
        const std::string expected = pw::Snapshot::fromJson(full)->text();
        // An unchanged answer must mean the kept snapshot already equals the full one, except
        // after an expiry, which the revision does not show.
        if (changes.value("unchanged", false)) {
            if (!d.expired) {
                ASSERT_EQ(d.stored->text(), expected) << log_;
            }
            return;
        }
        // Anything other than unchanged must be in changes form, and applying it to the kept
        // snapshot must succeed and match the full snapshot text.
        ASSERT_TRUE(pw::isChangesAnswer(changes)) << changes.dump() << "\n" << log_;
        const auto applied = pw::applyChanges(*d.stored, changes);
        ASSERT_TRUE(applied) << changes.dump() << "\n" << log_;
        ASSERT_EQ(applied->snapshot->text(), expected) << "changes: " << changes.dump() << "\n" << log_;
        // The kept snapshot moves forward, so the next changes read starts from its revision.
        d.stored = applied->snapshot;
        d.expired = false;
    }

    Backend backend_;
    std::mt19937 random_;
    std::vector<Device> devices_;
    std::string log_;
};

} // namespace

TEST(SnapshotChanges, AppliedToTheKeptSnapshotGiveTheFullSnapshotOverRandomHistories)
{
    // Four fixed seeds. SCOPED_TRACE adds the seed to any failure, so that history can be
    // replayed.
    for (const unsigned seed : { 1u, 2u, 3u, 4u }) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        History(seed).run();
    }
}

TEST(SnapshotChanges, AFirstReadOrARevisionWithoutItsSignalsAnswersInFull)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    // Two items, then the revision, then a second list with one item, so the first read below
    // holds 3 items.
    backend.createList(owner, 2);
    const long long revision = backend.revision(owner.user);
    backend.createList(owner, 1);
    const auto read = [&](const Value& since) {
        return backend.call(owner, "select public.pw_snapshot($1::uuid, $2::bigint, true)::text",
            { owner.device, since });
    };

    const json first = read(Value());
    EXPECT_FALSE(first.contains("changes"));
    EXPECT_EQ(first["items"].size(), 3u);
    EXPECT_TRUE(first["items"][0].contains("seq"));

    // Since the saved revision only the second list changed, so one list comes back in full.
    // list_ids carries the ids of both lists the caller holds, which lets a device drop lists that
    // are gone.
    const json changes = read(std::to_string(revision));
    EXPECT_EQ(changes["changes"], true);
    EXPECT_EQ(changes["lists"].size(), 1u);
    EXPECT_EQ(changes["list_ids"].size(), 2u);

    // With the signal rows for that revision removed, the changes since it cannot be worked out,
    // and the answer falls back to the full form with both lists.
    backend.db().run("delete from pw_signals where user_id = $1 and revision = $2", { owner.user, std::to_string(revision) });
    const json full = read(std::to_string(revision));
    EXPECT_FALSE(full.contains("changes"));
    EXPECT_EQ(full["lists"].size(), 2u);

    // Callers that do not ask keep the form without "seq".
    EXPECT_FALSE(backend.snapshot(owner, revision)["items"][0].contains("seq"));
}

TEST(SnapshotChanges, AMemberTakenBackAfterLosingTheListGetsAllItsItemsAgain)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller member = backend.newAccount();
    const ListRef list = backend.createList(owner, 3);
    backend.share(owner, list.id, member, "editor");
    const auto read = [&](const Value& since) {
        const json answer = backend.call(member, "select public.pw_snapshot($1::uuid, $2::bigint, true)::text",
            { member.device, since });
        return pw::parseJson(answer.dump());
    };
    // The member's full snapshot before removal, kept as a device would keep it.
    const pw::SnapshotRef kept = pw::Snapshot::fromJson(read(Value()));
    const long long revision = kept->revision().get<long long>();

    // Removed, an item purged and another made meanwhile, then invited back.
    backend.mutate(owner, "rotate",
        { { "list_id", list.id }, { "base", 1 }, { "key_version", 2 }, { "target", member.user },
            { "owner_key", envelope("k2") }, { "envelope", envelope("l2") },
            { "items", json::array({ { { "id", list.items[0] }, { "version", 1 }, { "envelope", envelope("a") } },
                           { { "id", list.items[1] }, { "version", 1 }, { "envelope", envelope("b") } },
                           { { "id", list.items[2] }, { "version", 1 }, { "envelope", envelope("c") } } }) },
            { "members", json::array() } });
    backend.mutate(owner, "item_purge", { { "id", list.items[0] }, { "list_id", list.id }, { "base", 2 } });
    backend.mutate(owner, "item_create",
        { { "id", newUuid() }, { "list_id", list.id }, { "base", 0 }, { "key_version", 2 }, { "envelope", envelope("d") } });
    backend.share(owner, list.id, member, "viewer");

    // Items 1 and 2 plus the new one: 3 items, including ones unchanged since the kept revision,
    // because the member lost and regained the list.
    const auto applied = pw::applyChanges(*kept, read(std::to_string(revision)));
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->snapshot->text(), pw::Snapshot::fromJson(read(Value()))->text());
    EXPECT_EQ(applied->snapshot->items.size(), 3u);
}
