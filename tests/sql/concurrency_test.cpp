/*
 * Runs changes against one database from eight connections at once. It checks that a race on one
 * record has exactly one winner, that each account's revision and signals advance without gaps,
 * and that a random mix of actions ends without errors other than the expected refusals. Setup
 * runs on one Backend; inParallel then opens a Backend per thread and releases all threads
 * together through a barrier.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <barrier>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace pwtest;

namespace {

constexpr int sessions = 8;

// Runs body(session, backend) on `sessions` threads, each with its own connection, started together.
template <typename Body> void inParallel(Body body)
{
    // Each thread connects first and then waits, so the bodies start only once all eight
    // connections exist and their work overlaps.
    std::barrier start(sessions);
    std::vector<std::thread> threads;
    for (int session = 0; session < sessions; ++session)
        threads.emplace_back([&, session] {
            // Any exception is turned into a test failure naming the session; one escaping the
            // thread would end the process through std::terminate.
            try {
                Backend backend;
                start.arrive_and_wait();
                body(session, backend);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "session " << session << ": " << e.what();
            }
        });
    for (auto& thread : threads)
        thread.join();
}

// The refusals a racing change may get when another session got there first; anything else counts
// as an error in the mixed-load test.
bool isRefusal(const std::string& outcome)
{
    for (const char* code : { "version_conflict", "gone", "permission_changed", "invitation_expired", "keys_changed" })
        if (outcome == std::string("P0001 ") + code)
            return true;
    return false;
}

} // namespace

TEST(Concurrency, OfChangesRacingForOneRecordExactlyOneWins)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const ListRef list = backend.createList(owner, 1);
    const std::string favorite = newUuid();
    // A missing row reads as version 0, which is the base a first write of the personal record
    // must send.
    auto version = [&](const std::string& sql, const std::string& id) {
        return std::stoi(backend.db().value("select coalesce((" + sql + "), 0)::text", { id }).value());
    };
    struct Case {
        const char* name;
        const char* action;
        std::function<json()> data; // read before the race, so every session sends the same base
    };
    const Case cases[] = {
        { "item update", "item_update",
            [&] {
                return json { { "id", list.items[0] }, { "list_id", list.id },
                    { "base", version("select version from pw_items where id = $1", list.items[0]) },
                    { "envelope", envelope("x") } };
            } },
        { "list update", "list_update",
            [&] {
                return json { { "list_id", list.id },
                    { "base", version("select version from pw_lists where id = $1", list.id) },
                    { "envelope", envelope("x") } };
            } },
        { "personal record", "personal",
            [&] {
                return json { { "id", favorite }, { "kind", "favorite" },
                    { "base", version("select version from pw_personal where id = $1", favorite) },
                    { "envelope", envelope("x") } };
            } },
        { "new list under one id", "create",
            [&] {
                // A fresh list id per round, but all eight sessions send the same one, so exactly
                // one create can succeed.
                return json { { "list_id", newUuid() }, { "base", 0 }, { "envelope", envelope("x") },
                    { "owner_key", envelope("x") } };
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 5; ++round) {
            // The data is built once per round, so all sessions race with the same base version.
            const json data = c.data();
            std::mutex lock;
            std::map<std::string, int> outcomes;
            inParallel([&](int, Backend& session) {
                const std::string result = outcome([&] { session.mutate(owner, c.action, data); });
                const std::lock_guard guard(lock);
                ++outcomes[result];
            });
            // Of eight sessions, exactly one gets "ok" and seven get version_conflict, in every
            // case and round.
            EXPECT_EQ(outcomes, (std::map<std::string, int> { { "P0001 version_conflict", sessions - 1 }, { "ok", 1 } }))
                << "round " << round;
        }
    }
}

TEST(Concurrency, EachAccountsRevisionStrictlyIncreasesUnderParallelChanges)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    std::vector<Caller> members;
    // A list per session, each shared with every member: all changes have the same audience.
    std::vector<ListRef> lists;
    for (int session = 0; session < sessions; ++session)
        lists.push_back(backend.createList(owner, 1));
    for (int i = 0; i < 3; ++i) {
        members.push_back(backend.newAccount());
        for (const auto& list : lists)
            backend.share(owner, list.id, members.back(), "editor");
    }
    // The owner plus three members: four accounts, each seeing every list.
    std::vector<const Caller*> everyone = { &owner };
    for (const auto& member : members)
        everyone.push_back(&member);

    constexpr int changesPerSession = 40;
    struct Case {
        const char* name;
        const char* action;
        bool byOwnerOnly;
        // The data of a session's i-th change; every change applies.
        std::function<json(int session, int i)> data;
    };
    const Case cases[] = {
        { "new items in one list", "item_create", false,
            [&](int, int) {
                return json { { "id", newUuid() }, { "list_id", lists[0].id }, { "base", 0 }, { "key_version", 1 },
                    { "envelope", envelope("x") } };
            } },
        { "updates of an item per session", "item_update", false,
            [&](int session, int i) {
                // Each session updates only its own list's item, so base 1 + i assumes the item
                // starts at version 1 and only this session raises it.
                const ListRef& list = lists[static_cast<std::size_t>(session)];
                return json { { "id", list.items[0] }, { "list_id", list.id }, { "base", 1 + i }, { "key_version", 1 },
                    { "envelope", envelope("x") } };
            } },
        { "updates of a list per session", "list_update", true,
            [&](int session, int i) {
                // List updates are the owner's only, so byOwnerOnly makes every session act as the
                // owner.
                return json { { "list_id", lists[static_cast<std::size_t>(session)].id }, { "base", 1 + i },
                    { "key_version", 1 }, { "envelope", envelope("x") } };
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, long long> before;
        for (const Caller* caller : everyone)
            before[caller->user] = backend.revision(caller->user);

        std::atomic<int> failures = 0;
        inParallel([&](int session, Backend& connection) {
            // With eight sessions over four accounts, each account runs two of them.
            const Caller& caller = c.byOwnerOnly ? owner : *everyone[static_cast<std::size_t>(session) % everyone.size()];
            for (int i = 0; i < changesPerSession; ++i) {
                const json data = c.data(session, i);
                if (outcome([&] { connection.mutate(caller, c.action, data); }) != "ok")
                    ++failures;
            }
        });
        EXPECT_EQ(failures, 0);

        for (const Caller* caller : everyone) {
            SCOPED_TRACE(caller->user);
            // Every change reaches all four accounts, so each rises by 8 × 40 = 320.
            EXPECT_EQ(backend.revision(caller->user), before[caller->user] + sessions * changesPerSession);
            // In the order the signals were written, each one carries the next revision.
            EXPECT_EQ(backend.db().value(R"(
                select count(*) filter (where revision <> previous + 1)
                from (select revision, lag(revision) over (order by id) as previous
                      from pw_signals where user_id = $1 and revision > $2) s
                where previous is not null)",
                          { caller->user, std::to_string(before[caller->user]) }),
                "0");
        }
    }
}

TEST(Concurrency, MixedParallelLoadOnOverlappingListsEndsWithoutDeadlock)
{
    Backend backend;
    std::vector<Caller> accounts;
    std::vector<ListRef> lists;
    // Three accounts, each owning a list shared with both of the others, so every list is touched
    // by all three.
    for (int i = 0; i < 3; ++i) {
        accounts.push_back(backend.newAccount());
        lists.push_back(backend.createList(accounts.back(), 3));
    }
    for (std::size_t owner = 0; owner < 3; ++owner)
        for (std::size_t member = 0; member < 3; ++member)
            if (owner != member)
                backend.share(accounts[owner], lists[owner].id, accounts[member], "editor");

    std::mutex lock;
    std::vector<std::string> faults;
    inParallel([&](int session, Backend& b) {
        // Seeded with the session number, so each session's sequence of actions is the same on
        // every run.
        std::mt19937 random(static_cast<unsigned>(session));
        // Picks uniformly from 0 to n − 1.
        auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        auto version = [&](const std::string& table, const std::string& id) {
            return std::stoi(b.db().value("select coalesce((select version from " + table + " where id = $1), 0)::text",
                                       { id })
                                 .value());
        };
        for (int step = 0; step < 120; ++step) {
            const std::size_t owner = pick(3);
            const Caller& caller = accounts[pick(3)];
            const ListRef& list = lists[owner];
            const std::string item = list.items[pick(list.items.size())];
            const std::string result = outcome([&] {
                // Eight outcomes: the seven cases plus the default, a personal favorite, which
                // happens one time in eight.
                switch (pick(8)) {
                case 0:
                    b.mutate(caller, "item_update",
                        { { "id", item }, { "list_id", list.id }, { "base", version("pw_items", item) },
                            { "envelope", envelope("x") } });
                    break;
                case 1:
                    b.mutate(caller, "item_create",
                        { { "id", newUuid() }, { "list_id", list.id }, { "base", 0 }, { "envelope", envelope("x") } });
                    break;
                case 2:
                    b.mutate(accounts[owner], "list_update",
                        { { "list_id", list.id }, { "base", version("pw_lists", list.id) },
                            { "envelope", envelope("x") } });
                    break;
                case 3:
                    b.snapshot(caller);
                    break;
                case 4:
                    // (owner + 1 + pick(2)) % 3 is always one of the two accounts that are not the
                    // owner, for example 2 → 0 or 1.
                    b.mutate(accounts[(owner + 1 + pick(2)) % 3], "leave", { { "list_id", list.id } });
                    break;
                // Rotation rewraps every current item and member under key_version + 1. A
                // concurrent change to the list makes it a refusal, not an error.
                case 5: {
                    json items = json::array();
                    for (const auto& row : b.db().rows(
                             "select id::text, version::text from pw_items where list_id = $1", { list.id }))
                        items.push_back({ { "id", *row[0] }, { "version", std::stoi(*row[1]) },
                            { "envelope", envelope("r") } });
                    json members = json::array();
                    for (const auto& row :
                        b.db().rows("select user_id::text, role from pw_members where list_id = $1", { list.id })) {
                        // Only the three accounts are ever members, so the search is expected to
                        // find one.
                        const auto& member
                            = *std::find_if(accounts.begin(), accounts.end(), [&](const Caller& a) { return a.user == *row[0]; });
                        members.push_back({ { "user_id", member.user }, { "role", *row[1] },
                            { "public_keys", member.keys }, { "envelope", share("r") } });
                    }
                    const json current = b.row("pw_lists", "id = $1", { list.id });
                    b.mutate(accounts[owner], "rotate",
                        { { "list_id", list.id }, { "base", current["version"] },
                            { "key_version", current["key_version"].get<int>() + 1 }, { "target", nullptr },
                            { "owner_key", envelope("k") }, { "envelope", envelope("l") }, { "items", items },
                            { "members", members } });
                    break;
                }
                case 6: {
                    const Caller& member = accounts[(owner + 1 + pick(2)) % 3];
                    b.mutate(accounts[owner], "invite",
                        { { "list_id", list.id }, { "target", member.user }, { "role", "editor" },
                            { "key_version", b.row("pw_lists", "id = $1", { list.id })["key_version"] },
                            { "public_keys", member.keys }, { "envelope", share("s") } });
                    // The invitation may already be gone, accepted or replaced by another session,
                    // so acceptance is tried only if one is found.
                    const Value invitation = b.db().value(
                        "select id::text from pw_invitations where list_id = $1 and target_id = $2",
                        { list.id, member.user });
                    if (invitation)
                        b.mutate(member, "accept", { { "id", *invitation }, { "owner_keys", accounts[owner].keys } });
                    break;
                }
                default:
                    b.mutate(caller, "personal",
                        { { "id", list.id }, { "kind", "favorite" },
                            { "base", std::stoi(b.db().value("select coalesce((select version from pw_personal where "
                                                             "user_id = $1 and id = $2), 0)::text",
                                                             { caller.user, list.id })
                                                      .value()) },
                            { "envelope", envelope("f") } });
                }
            });
            // Anything other than success or an expected refusal, such as a deadlock or a server
            // error, is collected and reported.
            if (result != "ok" && !isRefusal(result)) {
                const std::lock_guard guard(lock);
                faults.push_back(result);
            }
        }
    });
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    // No item may be sealed under a key version newer than its list's, whatever order rotations
    // and item writes ran in.
    for (const auto& list : lists)
        EXPECT_EQ(backend.db().value("select count(*) from pw_items i join pw_lists l on l.id = i.list_id "
                                     "where l.id = $1 and i.key_version > l.key_version",
                      { list.id }),
            "0");
}
