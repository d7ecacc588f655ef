/*
 * Tests the "access" reads of the backend: lookup of another account by address, the full
 * invitation, the list's members and the pending invitations. Each test builds its own Backend,
 * creates accounts with newAccount, then creates, shares or invites lists. Some states are reached
 * by editing rows directly through db().run: an unconfirmed address, an expired invitation, or
 * aged rate-limit uses. The test then compares the returned JSON or the "SQLSTATE message" text
 * that outcome reports.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace pwtest;

namespace {

// Works on its own copy of the text. Each byte goes through unsigned char because a negative char
// passed to std::toupper is undefined; bytes above 0x7F reach toupper as values 128–255.
std::string upper(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Only the found account qualifies: it is confirmed, has a vault and is not the caller. Every
// other case must give null, not an error.
TEST(Access, LookupFindsOnlyConfirmedAccountsWithAVaultOtherThanTheCaller)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller found = backend.newAccount();
    // The lookup must return null for this caller, who is made with newUser instead of newAccount.
    const Caller withoutVault = backend.newUser();
    Caller unconfirmed = backend.newAccount();
    // Clears only the confirmation time, so this account differs from the found one in that alone.
    backend.db().run("update auth.users set email_confirmed_at = null where id = $1", { unconfirmed.user });
    const ListRef list = backend.createList(owner);
    auto lookup = [&](const std::string& email) {
        return backend.access(owner, "lookup", { { "list_id", list.id }, { "email", email } });
    };

    // The address is padded with spaces and upper-cased, so the match must trim and ignore case.
    // The answer holds only user_id and public_keys, never the address.
    EXPECT_EQ(lookup(" " + upper(found.email) + " "), json({ { "user_id", found.user }, { "public_keys", found.keys } }));
    EXPECT_TRUE(lookup(withoutVault.email).is_null());
    EXPECT_TRUE(lookup(unconfirmed.email).is_null());
    // Looking up one's own address yields null, the same as an unknown address.
    EXPECT_TRUE(lookup(owner.email).is_null());
    EXPECT_TRUE(lookup("nobody@example.org").is_null());
    // This address passes the address check (see the address tests) but belongs to nobody, so it
    // gives null rather than invalid_data.
    EXPECT_TRUE(lookup("n\u00f6body@b\u00fccher.example").is_null());

    // Addresses no account can have: the lookup refuses them rather than searching.
    for (const char* refused : { "someone@exam\u202eelpmaxe.org", "some\u200bone@example.org", "someone@example.org\u0007",
                                 "some one@example.org", "someone@localhost", "someone@-example.org", "some..one@example.org",
                                 "@example.org", "a@b@example.org" })
        EXPECT_EQ(outcome([&] { lookup(refused); }), "P0001 invalid_data") << refused;
}

// Lookup is refused to a member who is not the owner; the owner gets 30 calls in any sliding hour.
TEST(Access, LookupIsTheOwnersAndLimitedToThirtyAnHour)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller member = backend.newAccount();
    const ListRef list = backend.createList(owner);
    backend.share(owner, list.id, member, "editor");
    const json query = { { "list_id", list.id }, { "email", "someone@example.org" } };

    // An editor of the list is refused with permission_changed rather than getting an answer.
    EXPECT_EQ(outcome([&] { backend.access(member, "lookup", query); }), "P0001 permission_changed");
    // Calls 1 to 30 succeed; ASSERT stops the test at the first that does not, and the index names
    // it.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(outcome([&] { backend.access(owner, "lookup", query); }), "ok") << i;
    EXPECT_EQ(outcome([&] { backend.access(owner, "lookup", query); }), "P0001 rate_limit");

    // Any hour counts, not only the clock hour; older uses no longer do.
    const std::string age = "update pw_rate_limits set used_at = now() - $2::interval where user_id = $1";
    // Moves every recorded use of the owner back 59 minutes; all 30 are still within the last
    // hour, so the 32nd call is refused too.
    backend.db().run(age, { owner.user, "59 minutes" });
    EXPECT_EQ(outcome([&] { backend.access(owner, "lookup", query); }), "P0001 rate_limit");
    // At 61 minutes every use falls outside the hour, so the next call is allowed.
    backend.db().run(age, { owner.user, "61 minutes" });
    EXPECT_EQ(outcome([&] { backend.access(owner, "lookup", query); }), "ok");
}

TEST(Access, TheFullInvitationCarriesTheShareForItsTargetOnly)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller target = backend.newAccount();
    const Caller other = backend.newAccount();
    const ListRef list = backend.createList(owner);
    const std::string invitation = backend.invite(owner, list.id, target, "viewer");

    // The full form must equal the snapshot's entry for the same invitation plus the envelope
    // addressed to the target.
    const json full = backend.access(target, "invitation", { { "id", invitation } });
    json expected = backend.snapshot(target)["invitations"][0];
    expected["envelope"] = share("share for " + target.user);
    EXPECT_EQ(full, expected);

    // Another account asking for the invitation gets "gone", the same answer a missing invitation
    // would get.
    EXPECT_EQ(outcome([&] { backend.access(other, "invitation", { { "id", invitation } }); }), "P0001 gone");
    // An expiry of exactly now already counts as expired.
    backend.db().run("update pw_invitations set expires_at = now() where id = $1", { invitation });
    EXPECT_EQ(outcome([&] { backend.access(target, "invitation", { { "id", invitation } }); }),
        "P0001 invitation_expired");
}

// Members come in the order they joined, not the order of their roles, with keys read at call
// time.
TEST(Access, MembersComeInJoiningOrderWithTheirCurrentKeys)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller first = backend.newAccount();
    const Caller second = backend.newAccount();
    const ListRef list = backend.createList(owner);
    // The second account joins first, so it must come first in the result.
    backend.share(owner, list.id, second, "viewer");
    backend.share(owner, list.id, first, "editor");
    const json newKeys = publicKeys();
    // Replaces the first member's keys behind the backend's back; the members answer must carry
    // these new keys, not the ones stored at sharing.
    backend.db().run("update pw_vaults set public_keys = $2::jsonb where user_id = $1", { first.user, newKeys.dump() });

    EXPECT_EQ(backend.access(owner, "members", { { "list_id", list.id } }),
        json::array({ { { "user_id", second.user }, { "role", "viewer" }, { "public_keys", second.keys },
                          { "email", second.email } },
            { { "user_id", first.user }, { "role", "editor" }, { "public_keys", newKeys }, { "email", first.email } } }));
    // An editor may not list the members.
    EXPECT_EQ(outcome([&] { backend.access(first, "members", { { "list_id", list.id } }); }),
        "P0001 permission_changed");
}

TEST(Access, TheInviteeReadsTheInvitersAddressAndTheSealedName)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller target = backend.newAccount();
    const ListRef named = backend.createList(owner);
    const ListRef unnamed = backend.createList(owner);
    // Invites through mutate directly so a sealed name_box goes with the offer; the second list is
    // offered without one.
    backend.mutate(owner, "invite",
        { { "list_id", named.id }, { "target", target.user }, { "role", "editor" }, { "key_version", 1 },
            { "public_keys", target.keys }, { "envelope", share("offer") }, { "name_box", share("name") } });
    const std::string plain = backend.invite(owner, unnamed.id, target, "viewer");

    const json offers = backend.snapshot(target)["invitations"];
    ASSERT_EQ(offers.size(), 2u);
    for (const json& offer : offers) {
        EXPECT_EQ(offer.value("owner_email", json()), owner.email);
        const json full = backend.access(target, "invitation", { { "id", offer["id"] } });
        EXPECT_EQ(full.value("owner_email", json()), owner.email);
        EXPECT_EQ(full.value("name_box", json()), offer.value("name_box", json()));
        // The offer without a name has no name_box key at all, rather than a null one.
        if (offer["id"] == plain)
            EXPECT_FALSE(offer.contains("name_box"));
        else
            EXPECT_EQ(offer["name_box"], share("name"));
    }
    // A name_box that is a plain string is refused with invalid_data.
    EXPECT_EQ(outcome([&] {
        backend.mutate(owner, "invite",
            { { "list_id", named.id }, { "target", target.user }, { "role", "editor" }, { "key_version", 1 },
                { "public_keys", target.keys }, { "envelope", share("offer") }, { "name_box", "a name" } });
    }),
        "P0001 invalid_data");
}

TEST(Access, OnlyTheOwnerReadsTheAddressesOfMembersAndInvitees)
{
    Backend backend;
    const Caller owner = backend.newAccount();
    const Caller member = backend.newAccount();
    const Caller invitee = backend.newAccount();
    const Caller stranger = backend.newAccount();
    const ListRef list = backend.createList(owner);
    backend.share(owner, list.id, member, "viewer");
    const std::string invitation = backend.invite(owner, list.id, invitee, "editor");
    const json query = { { "list_id", list.id } };

    EXPECT_EQ(backend.access(owner, "members", query)[0]["email"], member.email);
    const json invited = backend.access(owner, "invited", query);
    ASSERT_EQ(invited.size(), 1u);
    EXPECT_EQ(invited[0]["id"], invitation);
    EXPECT_EQ(invited[0]["user_id"], invitee.user);
    EXPECT_EQ(invited[0]["email"], invitee.email);
    EXPECT_EQ(invited[0]["role"], "editor");
    // Every non-owner, whether member, invitee or stranger, is refused both reads.
    for (const Caller* caller : { &member, &invitee, &stranger }) {
        for (const char* action : { "members", "invited" })
            EXPECT_EQ(outcome([&] { backend.access(*caller, action, query); }), "P0001 permission_changed")
                << action << " by " << caller->email;
    }

    // Once expired, the invitation drops out of the owner's "invited" list.
    backend.db().run("update pw_invitations set expires_at = now() where id = $1", { invitation });
    EXPECT_TRUE(backend.access(owner, "invited", query).empty());
}
