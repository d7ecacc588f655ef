#include "support/server_settings.h"

#include <utility>

namespace pw::e2e {

namespace {

// A function's static: a setting given before main is kept whatever the order of initialisation.
ServerSettings& settings()
{
    static ServerSettings value;
    return value;
}

} // namespace

void setServerSettings(ServerSettings given) { settings() = std::move(given); }

const ServerSettings& serverSettings() { return settings(); }

} // namespace pw::e2e
