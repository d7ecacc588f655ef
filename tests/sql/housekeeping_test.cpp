/*
 * Checks that the housekeeping procedures delete only rows past their cutoff. Each table gets one
 * row pushed just past or well past its expiry time and one kept inside it, by writing timestamps
 * directly. The test then runs pw_internal.housekeeping once and checks which rows remain. A
 * second test does the same for the auth schema's one-time codes.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

using namespace pwtest;

TEST(Housekeeping, DeletesWhatHasExpiredAndKeepsTheRest)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller target = backend.newAccount();
    const ListRef expired = backend.createList(owner);
    const ListRef kept = backend.createList(owner, 2);
    const ListRef stale = backend.createList(owner);
    // Two invitations on different lists, so their expiry times can be set apart.
    const std::string longExpired = backend.invite(owner, stale.id, target, "viewer");
    const std::string justExpired = backend.invite(owner, kept.id, target, "viewer");
    const std::string oldRequest = newUuid();
    const std::string recentRequest = newUuid();
    // Each request comes from a fresh device id, so the two requests are separate pairings.
    for (const auto& id : { oldRequest, recentRequest })
        backend.vault(owner.on(newUuid()), "request",
            { { "name", "new" }, { "platform", "linux" }, { "id", id }, { "challenge", "c" } });
    auto& db = backend.db();
    db.run("update pw_lists set purge_at = now() - interval '1 second' where id = $1", { expired.id });
    db.run("update pw_items set purge_at = now() - interval '1 second' where id = $1", { kept.items[0] });
    db.run("update pw_items set purge_at = now() + interval '1 day' where id = $1", { kept.items[1] });
    // Two days past expiry is removed, but one hour past is kept, so the invitation cutoff lies
    // between these two ages.
    db.run("update pw_invitations set expires_at = now() - interval '2 days' where id = $1", { longExpired });
    db.run("update pw_invitations set expires_at = now() - interval '1 hour' where id = $1", { justExpired });
    // The same split for pairings: two hours past expiry is removed, ten minutes past is kept.
    db.run("update pw_pairings set expires_at = now() - interval '2 hours' where id = $1", { oldRequest });
    db.run("update pw_pairings set expires_at = now() - interval '10 minutes' where id = $1", { recentRequest });
    // Only the revision-1 signal is aged, and the result "2,3,4" shows it alone was deleted.
    db.run("update pw_signals set created_at = now() - interval '2 days' where user_id = $1 and revision = 1",
        { owner.user });

    db.run("select pw_internal.housekeeping()");

    EXPECT_TRUE(backend.row("pw_lists", "id = $1", { expired.id }).is_null());
    EXPECT_TRUE(backend.row("pw_items", "id = $1", { kept.items[0] }).is_null());
    EXPECT_FALSE(backend.row("pw_items", "id = $1", { kept.items[1] }).is_null());
    EXPECT_TRUE(backend.row("pw_invitations", "id = $1", { longExpired }).is_null());
    EXPECT_FALSE(backend.row("pw_invitations", "id = $1", { justExpired }).is_null());
    EXPECT_TRUE(backend.row("pw_pairings", "id = $1", { oldRequest }).is_null());
    EXPECT_FALSE(backend.row("pw_pairings", "id = $1", { recentRequest }).is_null());
    EXPECT_EQ(db.value("select string_agg(revision::text, ',' order by revision) from pw_signals where user_id = $1",
                  { owner.user }),
        Value("2,3,4"));
}

// Seeds one code that expired a second ago and one valid for an hour; after auth.housekeeping only
// "live" remains.
TEST(Housekeeping, DeletesExpiredOneTimeCodesOfTheAuthService)
{
    Backend backend;
    const Caller user = backend.newUser();
    backend.db().run("insert into auth.one_time_codes (user_id, purpose, code_hash, expires_at) values "
                     "($1, 'recovery', 'old', now() - interval '1 second'), ($1, 'recovery', 'live', now() + interval '1 hour')",
        { user.user });
    backend.db().run("select auth.housekeeping()");
    EXPECT_EQ(backend.db().value("select string_agg(code_hash, ',') from auth.one_time_codes where user_id = $1",
                  { user.user }),
        Value("live"));
}
