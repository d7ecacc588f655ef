#pragma once

#include "core/common/json.h"

#include <nlohmann/json.hpp>
#include <QDateTime>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pw {

// A record or decrypted content as the projection shares it: immutable, reference-counted, never copied.
using JsonRef = std::shared_ptr<const Json>;

enum class EntryPriority { normal, important, urgent };

EntryPriority entryPriorityFromName(const Json& name);
const char* entryPriorityName(EntryPriority priority);

// "purge_at" read leniently: none when absent, null, empty or not a time.
std::optional<QDateTime> lenientTime(const Json& record, const char* key);
// The "position" of a list's or an item's content as a whole number, 0 when it has none.
std::int64_t positionOf(const Json& content);
// An item's quantity in its plain number form ("2", "1.5", "2.0"), or none when it has no number there.
std::optional<std::string> quantityText(const Json& entry);

// One item as the screens see it: the record after overlay and its decrypted content. What every pass over a
// list reads (id, deleted, done, position, end of the trash period) is read once, when it is made; `row` and
// `entry` are therefore never reassigned.
struct EntryData {
    EntryData(JsonRef record, JsonRef content);

    JsonRef row;
    JsonRef entry;

    const std::string& id() const { return *id_; }
    bool deleted() const { return deleted_; }
    // Its "done" is true.
    bool done() const { return done_; }
    std::int64_t position() const { return position_; }
    std::string note() const;
    EntryPriority priority() const;
    const std::optional<QDateTime>& purgeAt() const { return purgeAt_; }

private:
    const std::string* id_;
    std::int64_t position_;
    std::optional<QDateTime> purgeAt_;
    bool deleted_;
    bool done_;
};

// One list as the screens see it.
struct ListViewData {
    JsonRef row;
    JsonRef list;
    std::vector<EntryData> items;
    bool favorite = false;

    const std::string& id() const;
    std::string role() const;
    bool own() const { return role() == "owner"; }
    bool writable() const;
    bool archived() const;
    bool deleted() const;
    bool rotationRequired() const;
    std::int64_t version() const;
    QDateTime created() const;
    QDateTime modified() const;
    std::optional<QDateTime> purgeAt() const;
    std::uint32_t color() const;
    std::string icon() const;
    std::string description() const;
    std::vector<EntryData> active() const;
};

// One row of the outbox.
struct PendingChange {
    std::string id;
    Json body;
    std::optional<std::string> rejection;
};

constexpr std::uint32_t defaultListColor = 0xFF276451;

// The largest content (its compact JSON text) whose sealed envelope the server still accepts (64 KiB a field:
// Base64 grows it by a third, the envelope adds its nonce and tag).
constexpr std::size_t maxSealedContentBytes = 48000;

} // namespace pw
