#pragma once

#include <string>

namespace pw::e2e {

// Where the end-to-end support finds the server and its files, given at run time by whoever runs it: the tests
// name the ctest fixture's server, the sync harness the one its script started.
struct ServerSettings {
    std::string fixtureDir;   // files the fixture wrote: "connection", "jwt-secret", mail/
    int port = 0;             // the fixture's server on 127.0.0.1
    std::string serverBinary; // for servers of a test's own
    std::string sourceDir;    // the publishable key and the migrations
};

// Before the first device, request or server of its own.
void setServerSettings(ServerSettings settings);
const ServerSettings& serverSettings();

} // namespace pw::e2e
