/*
 * Checks one account at the end of a soak: every device must show exactly what a fresh reader
 * sees, and every change a device made must be applied on the server or be a conflict or decision
 * on that device, not both. stateOf turns a repository into one JSON object keyed by list id and
 * item id; checkAccount builds it once for the reader as the truth and once per device, then sets
 * each device's conflicts and recorded changes against the applied operation ids. Every mismatch
 * becomes a failure string rather than stopping the check.
 */
#include "soak_check.h"

#include <algorithm>

namespace pw::bench {

namespace {

// Keys in sorted order, so that two states compare equal whatever order they were built or decrypted in.
using State = nlohmann::json;

// Serializes and parses back, so the copy is a State whatever Json type `value` has; costs a full
// dump per record.
State sorted(const Json& value) { return State::parse(value.dump()); }

// The lists and items as the screens would show them.
State stateOf(const ListRepository& repository)
{
    // Deleted and archived records stay in the state, so a device that keeps or loses one differs
    // from the reader.
    State lists = State::object();
    for (const auto& list : repository.lists()) {
        State items = State::object();
        for (const auto& item : list.items)
            items[item.id()] = {{"version", sorted(item.row->value("version", Json()))}, {"deleted", item.deleted()},
                                {"entry", sorted(*item.entry)}};
        lists[list.id()] = {{"version", list.version()}, {"deleted", list.deleted()}, {"archived", list.archived()},
                            {"role", list.role()}, {"list", sorted(*list.list)}, {"items", std::move(items)}};
    }
    return lists;
}

std::string shortened(std::string text)
{
    // Keeps failure lines readable: a diff over 400 characters is cut to 400 plus an ellipsis.
    if (text.size() > 400)
        text = text.substr(0, 400) + "…";
    return text;
}

void checkNamesUnique(const State& state, AccountCheck& check)
{
    // One set for lists and items together, so an item named like a list also counts as a repeat;
    // a missing name counts as "", so two unnamed records are reported.
    std::set<std::string> seen;
    const auto once = [&](const State& content, const std::string& what) {
        const std::string name = content.value("name", "");
        if (!seen.insert(name).second)
            check.failures.push_back("the server holds two " + what + "s named \"" + name + "\"");
    };
    for (const auto& [listId, list] : state.items()) {
        once(list["list"], "list");
        for (const auto& [itemId, item] : list["items"].items())
            once(item["entry"], "item");
    }
}

} // namespace

AccountCheck checkAccount(std::vector<SoakDevice*> devices, Node& reader, const std::set<std::string>& applied)
{
    AccountCheck check;
    // The reader has just synced from the server, so its state stands for what the server holds.
    const State truth = stateOf(reader.lists());
    check.lists = truth.size();
    for (const auto& [id, list] : truth.items())
        check.items += list["items"].size();
    checkNamesUnique(truth, check);

    for (SoakDevice* device : devices) {
        const ListRepository& lists = device->node().lists();
        const State shown = stateOf(lists);
        if (shown != truth)
            check.failures.push_back(device->name() + " differs from the server: " +
                                     shortened(State::diff(truth, shown).dump()));
        std::set<std::string> conflicts;
        for (const auto& change : lists.conflicts()) {
            conflicts.insert(change.id);
            // Counted by rejection code, or "none" when the conflict carries none.
            ++check.conflicts[change.rejection.value_or("none")];
            // `made` is filled from both pending changes and conflicts, so every conflict a device
            // caused should be there.
            if (!device->made.contains(change.id))
                check.failures.push_back(device->name() + " has a conflict " + change.id + " it never made");
        }
        check.retried += static_cast<int>(device->retried.size());
        check.discarded += static_cast<int>(device->discarded.size());
        for (const auto& [id, change] : device->made) {
            ++check.made;
            const std::string action = change["action"].get<std::string>();
            const std::string what = device->name() + "'s " + action + " " + id;
            const bool onServer = applied.contains(id);
            const bool decided = device->retried.contains(id) || device->discarded.contains(id);
            // A change on the server must not also be a conflict, a retry or a discard on its
            // device; one off the server must be one of these.
            if (onServer && (conflicts.contains(id) || decided))
                check.failures.push_back(what + " was refused on the device but applied on the server");
            if (!onServer && !conflicts.contains(id) && !decided)
                check.failures.push_back(what + " is neither on the server nor a conflict");
            if (!onServer)
                continue;
            ++check.accepted;
            const Json& data = change["data"];
            const std::string listId = data.value("list_id", "");
            // Only list and item creations are checked for their record; other actions are checked
            // by id alone.
            if ((action == "create" && !truth.contains(listId)) ||
                (action == "item_create" && !(truth.contains(listId) && truth[listId]["items"].contains(data.value("id", "")))))
                check.failures.push_back(what + " was accepted but its record is not on the server");
        }
    }
    return check;
}

} // namespace pw::bench
