#pragma once

#include "core/common/json.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

namespace pws::test {

struct Answer {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    pw::Json json() const;
};

// Plain HTTP against the test server, one request at a time.
class BackendClient {
public:
    static std::string base();
    static std::string publishableKey();
    static std::string fixtureDir();
    // A file the fixture wrote: "connection" (the database's connection string), "jwt-secret".
    static std::string fixtureFile(const char* name);

    // `headers` may hold "apikey" = "" to leave the key out; by default the right key and the version header.
    Answer request(const std::string& method, const std::string& path, const std::string& body = {},
                   std::map<std::string, std::string> headers = {}) const;
    Answer post(const std::string& path, const pw::Json& body, const std::string& token = {}) const;
    // Sends `bytes` as they are on a new connection and answers all the server sent until it closed the connection
    // (or `ms` passed).
    static std::string raw(const std::string& bytes, int ms = 5000);

    // A confirmed, signed-in account: {"email", "password", session fields...}.
    pw::Json signedIn(const std::string& password = "secret-password");
    // The newest e-mail to this address, or "".
    static std::string lastMailTo(const std::string& email);
    static std::string uniqueEmail();
};

} // namespace pws::test
