/*
 * Tests allows and removalOf from list_rights against a table of list states: the role, whether
 * the list is trashed, archived or waiting for a key rotation. Each case builds a list row from
 * its state and collects the names of the allowed actions, in a fixed order and separated by
 * spaces, so that one string comparison covers all seven actions. It also checks which kind of
 * removal the list offers.
 */
#include "core/model/list_rights.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pw;

// Each row is what the server accepts from that role in that state; the screens offer exactly that.
TEST(ListRights, EachRoleAndStateAllowsWhatTheServerAccepts)
{
    struct Case {
        const char* role; // "" for a record without a role: the owner's
        bool deleted;
        bool archived;
        bool waiting; // a new key is required
        const char* allowed;
        ListRemoval removal;
    };
    // Archiving changes nothing for any role. A pending rotation leaves an active owner only
    // members and rotate, and a trashed owner nothing. Editors change items only while the list is
    // neither trashed nor waiting. Viewers can only leave.
    const Case cases[] = {
        {"", false, false, false, "change items invite members", ListRemoval::trash},
        {"owner", false, true, false, "change items invite members", ListRemoval::trash},
        {"owner", true, false, false, "restore", ListRemoval::purge},
        {"owner", true, true, false, "restore", ListRemoval::purge},
        {"owner", false, false, true, "members rotate", ListRemoval::none},
        {"owner", true, false, true, "", ListRemoval::none},
        {"editor", false, false, false, "items leave", ListRemoval::leave},
        {"editor", false, true, false, "items leave", ListRemoval::leave},
        {"editor", true, false, false, "leave", ListRemoval::leave},
        {"editor", false, false, true, "leave", ListRemoval::leave},
        {"viewer", false, false, false, "leave", ListRemoval::leave},
        {"viewer", true, false, false, "leave", ListRemoval::leave},
    };
    const std::pair<ListAction, const char*> actions[] = {
        {ListAction::change, "change"}, {ListAction::restore, "restore"}, {ListAction::items, "items"},
        {ListAction::invite, "invite"}, {ListAction::members, "members"}, {ListAction::rotate, "rotate"},
        {ListAction::leave, "leave"},
    };
    for (const Case& c : cases) {
        // deleted_at holds a timestamp when the list is trashed and null otherwise.
        Json row = {{"id", "l"}, {"version", 1}, {"archived", c.archived}, {"rotate_required", c.waiting},
                    {"deleted_at", c.deleted ? Json("2026-01-02T00:00:00.000Z") : Json(nullptr)}};
        // An empty role leaves the key out, which is the owner's record.
        if (*c.role)
            row["role"] = c.role;
        const ListViewData list{std::make_shared<const Json>(row), std::make_shared<const Json>(Json::object()), {},
                                false};
        std::string allowed;
        // Names are added in the order of actions, so the expected strings must follow that order
        // too.
        for (const auto& [action, name] : actions) {
            if (allows(list, action))
                allowed += (allowed.empty() ? "" : " ") + std::string(name);
        }
        // The row's JSON is printed with each failure to show which state failed.
        const std::string state = row.dump();
        EXPECT_EQ(allowed, c.allowed) << state;
        EXPECT_EQ(removalOf(list), c.removal) << state;
    }
}
