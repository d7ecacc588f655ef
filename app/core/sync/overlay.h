#pragma once

#include "core/sync/record_map.h"

#include <QDateTime>

namespace pw {

// Lays one queued change (its body: action, data, time) over the records, predicting what the backend will make
// of it: versions base + 1, times from the change, 30 days of trash.
void applyOverlay(RecordMaps& maps, const Json& body, const std::string& ownUserId);

// A record whose "purge_at" is a time before `now`. Absent, empty or unreadable times never expire.
bool isExpired(const Json& record, const QDateTime& now);

constexpr qint64 trashSeconds = 30 * 24 * 60 * 60;

} // namespace pw
