#include "core/model/list_rights.h"

namespace pw {

bool allows(const ListViewData& list, ListAction action)
{
    const bool own = list.own();
    const bool deleted = list.deleted();
    // While a new key is pending the server refuses every change but the owner's renewal (and a member's leaving).
    const bool waiting = list.rotationRequired();
    switch (action) {
    case ListAction::change:
    case ListAction::invite:
        return own && !deleted && !waiting;
    case ListAction::restore:
        return own && deleted && !waiting;
    case ListAction::items:
        return list.writable();
    case ListAction::members:
        return own && !deleted;
    case ListAction::rotate:
        return own && !deleted && waiting;
    case ListAction::leave:
        return !own;
    }
    return false;
}

ListRemoval removalOf(const ListViewData& list)
{
    if (allows(list, ListAction::leave))
        return ListRemoval::leave;
    if (allows(list, ListAction::change))
        return ListRemoval::trash;
    if (allows(list, ListAction::restore))
        return ListRemoval::purge;
    return ListRemoval::none;
}

} // namespace pw
