#pragma once

#include "core/common/json.h"

#include <QString>

namespace pw {

// The operating system this build runs on: "windows" or "linux".
const char* devicePlatform();

// The server takes device names of at most this many characters (code points).
constexpr qsizetype maxDeviceNameLength = 100;

// The host name trimmed and cut to whole grapheme clusters within the server's limit; the platform when nothing
// is left.
QString deviceName(const QString& hostName);

// {"name": deviceName(hostName); "platform": the platform}.
Json deviceDetails(const QString& hostName);

} // namespace pw
