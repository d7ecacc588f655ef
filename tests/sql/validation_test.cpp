/*
 * Checks that malformed or oversized input to the mutate, access and vault procedures is refused
 * with one and the same invalid_data error. A single account with a one-item list supplies real
 * identifiers, so each case breaks just the field it names. Each table entry is sent to its
 * procedure by name and compared as text through outcome(), and a last check shows the refused
 * calls left the item unwritten.
 */
#include "support/backend.h"

#include <gtest/gtest.h>

using namespace pwtest;

TEST(Validation, MalformedOrOversizedInputIsRefusedAsInvalidData)
{
    Backend backend;
    const Caller account = backend.newAccount();
    // The new item starts at version 1, which the final check relies on.
    const ListRef list = backend.createList(account, 1);
    const std::string item = list.items[0];
    // Each envelope variant starts well-formed and breaks one member: the tag removed, the
    // ciphertext a number, or the version a text.
    json missingTag = envelope("x");
    missingTag.erase("t");
    json numericCiphertext = envelope("x");
    numericCiphertext["c"] = 5;
    json textVersion = envelope("x");
    textVersion["v"] = "1";
    // The ciphertext alone is 65536 = 64 × 1024 characters, so the whole envelope is larger than
    // 64 KiB.
    const json oversized = envelope(std::string(65536, 'A'));
    json shortKey = publicKeys();
    // A four-character signing key makes an otherwise random, well-formed keys object malformed.
    shortKey["signing"] = "AAAA";
    // An item_update payload with the real item and list ids and base 1, so only the given
    // envelope decides whether it is valid.
    auto update = [&](const json& envelopeValue) {
        return json { { "id", item }, { "list_id", list.id }, { "base", 1 }, { "envelope", envelopeValue } };
    };

    struct Case {
        const char* name;
        const char* procedure;
        const char* action;
        json data;
    };
    // Several cases, such as the unknown actions, carry otherwise valid data, so the action name
    // alone is what gets refused.
    const Case cases[] = {
        { "data not an object", "mutate", "item_update", json::array() },
        { "unknown action", "mutate", "item_rename", update(envelope("x")) },
        { "list id not a UUID", "mutate", "list_delete", { { "list_id", "list-1" }, { "base", 1 } } },
        { "list id a number", "mutate", "list_delete", { { "list_id", 7 }, { "base", 1 } } },
        { "base missing", "mutate", "list_delete", { { "list_id", list.id } } },
        { "base negative", "mutate", "list_delete", { { "list_id", list.id }, { "base", -1 } } },
        { "base fractional", "mutate", "list_delete", { { "list_id", list.id }, { "base", 1.5 } } },
        { "base a text", "mutate", "list_delete", { { "list_id", list.id }, { "base", "1" } } },
        { "archived not a boolean", "mutate", "list_archive",
            { { "list_id", list.id }, { "base", 1 }, { "archived", "yes" } } },
        { "envelope without tag", "mutate", "item_update", update(missingTag) },
        { "envelope with a numeric member", "mutate", "item_update", update(numericCiphertext) },
        { "envelope version a text", "mutate", "item_update", update(textVersion) },
        { "envelope over 64 KiB", "mutate", "item_update", update(oversized) },
        { "envelope missing", "mutate", "item_update", update(nullptr) },
        { "personal kind unknown", "mutate", "personal",
            { { "id", item }, { "kind", "note" }, { "base", 0 }, { "envelope", envelope("x") } } },
        { "favorite of another list", "mutate", "personal",
            { { "id", item }, { "kind", "favorite" }, { "base", 0 }, { "list_id", list.id },
                { "envelope", envelope("x") } } },
        { "create item without envelope", "mutate", "create",
            { { "list_id", newUuid() }, { "envelope", envelope("x") }, { "owner_key", envelope("k") },
                { "items", json::array({ { { "id", newUuid() } } }) } } },
        { "invite with role owner", "mutate", "invite",
            { { "list_id", list.id }, { "target", newUuid() }, { "role", "owner" }, { "key_version", 1 },
                { "public_keys", publicKeys() }, { "envelope", share("s") } } },
        { "invite with an envelope for a share", "mutate", "invite",
            { { "list_id", list.id }, { "target", newUuid() }, { "role", "viewer" }, { "key_version", 1 },
                { "public_keys", publicKeys() }, { "envelope", envelope("s") } } },
        { "public keys malformed", "mutate", "invite",
            { { "list_id", list.id }, { "target", newUuid() }, { "role", "viewer" }, { "key_version", 1 },
                { "public_keys", shortKey }, { "envelope", share("s") } } },
        { "rotate items not an array", "mutate", "rotate",
            { { "list_id", list.id }, { "base", 1 }, { "key_version", 2 }, { "owner_key", envelope("k") },
                { "envelope", envelope("l") }, { "items", "all" } } },
        { "rotation part items not an array", "mutate", "rotate_part",
            { { "list_id", list.id }, { "key_version", 2 }, { "items", json::object() } } },
        { "rotation part item a text", "mutate", "rotate_part",
            { { "list_id", list.id }, { "key_version", 2 }, { "items", json::array({ "x" }) } } },
        { "rotation part without envelope", "mutate", "rotate_part",
            { { "list_id", list.id }, { "key_version", 2 },
                { "items", json::array({ { { "id", item }, { "version", 1 } } }) } } },
        { "rotation part key version a text", "mutate", "rotate_part",
            { { "list_id", list.id }, { "key_version", "2" },
                { "items", json::array({ { { "id", item }, { "version", 1 }, { "envelope", envelope("x") } } }) } } },
        { "rotate item without envelope a text", "mutate", "rotate",
            { { "list_id", list.id }, { "base", 1 }, { "key_version", 2 }, { "owner_key", envelope("k") },
                { "envelope", envelope("l") }, { "items", json::array({ "x" }) }, { "members", json::array() } } },
        { "lookup without email", "access", "lookup", { { "list_id", list.id } } },
        { "unknown access action", "access", "everything", json::object() },
        { "device name over 100 characters", "vault", "recover",
            { { "name", std::string(101, 'n') }, { "platform", "linux" } } },
        { "device name empty", "vault", "recover", { { "name", "" }, { "platform", "linux" } } },
        { "unknown vault action", "vault", "export", json::object() },
        { "revoke id not a UUID", "vault", "revoke", { { "id", "all" } } },
    };
    // Held as std::string so that == compares the text, not two pointers.
    for (const auto& c : cases) {
        const std::string procedure = c.procedure;
        EXPECT_EQ(outcome([&] {
            // Any procedure other than mutate or access goes to vault; the table uses only these
            // three names.
            if (procedure == "mutate")
                backend.mutate(account, c.action, c.data);
            else if (procedure == "access")
                backend.access(account, c.action, c.data);
            else
                backend.vault(account, c.action, c.data);
        }),
            "P0001 invalid_data")
            << c.name;
    }
    // Still version 1: none of the refused item_update, rotate or rotate_part cases changed the
    // item's row.
    EXPECT_EQ(backend.row("pw_items", "id = $1", { item })["version"], 1);
}
