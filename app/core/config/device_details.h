#pragma once

#include "core/common/json.h"

#include <QString>

namespace pw {

// The operating system this build runs on: "windows" or "linux".
const char* devicePlatform();

// {"name": the computer's host name, or the platform when it is empty; "platform": the platform}.
Json deviceDetails(const QString& hostName);

} // namespace pw
