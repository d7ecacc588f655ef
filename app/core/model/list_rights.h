#pragma once

#include "core/model/models.h"

namespace pw {

// What the user may ask of a list: exactly what the server accepts from the user's role for the list as it is now
// (in the trash, waiting for a new key). Archiving limits nothing. Every screen offers an action (menu entry, key,
// button, panel) only when this allows it.
enum class ListAction {
    change,  // edit, duplicate, archive, reorder among lists, move to the trash: the owner's
    restore, // restore or delete permanently from the trash: the owner's
    items,   // add, edit, check, reorder, reset and trash items, restore and purge them from the trash: owner, editor
    invite,  // invite someone: the owner's
    members, // manage the members (each change gives a new key): the owner's
    rotate,  // renew the key after a member left: the owner's
    leave,   // give up the share: a member's
};

bool allows(const ListViewData& list, ListAction action);

// What the Delete key does to a list tile: the list's own entry of its menus for getting rid of it, asked with that
// entry's confirmation; none when the user may do none of them.
enum class ListRemoval { none, trash, purge, leave };
ListRemoval removalOf(const ListViewData& list);

} // namespace pw
