#include "support/server_settings.h"

#include <string>
#include <utility>

namespace {

// Before main, so that no test can reach the support ahead of it.
[[maybe_unused]] const bool fixtureServer = [] {
    pw::e2e::ServerSettings settings;
    settings.fixtureDir = PEMBERWICK_TEST_SERVER_DIR;
    settings.port = std::stoi(PEMBERWICK_TEST_SERVER_PORT);
    settings.serverBinary = PEMBERWICK_SERVER_BINARY;
    settings.sourceDir = PEMBERWICK_SOURCE_DIR;
    pw::e2e::setServerSettings(std::move(settings));
    return true;
}();

} // namespace
