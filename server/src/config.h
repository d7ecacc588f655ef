#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace pws {

// The server's settings: each a command-line option with an environment variable of the same meaning.
struct Config {
    std::string listenAddress = "127.0.0.1";
    unsigned short listenPort = 54321;
    std::string databaseUrl;
    std::filesystem::path jwtSecretFile = "jwt-secret";
    std::string publishableKey;
    std::string publicUrl; // used in e-mail links; defaults to http://<listen address>
    // Where the confirmation link of a proof-key sign-up that named no address leads: the app's callback, with a
    // code that signs the user in on the device that signed up. Empty, and for other sign-ups: a page that says
    // the address is confirmed.
    std::string siteUrl = "app.pemberwick.pemberwick://auth-callback";
    std::filesystem::path mailDirectory;
    std::string smtpUrl;
    std::string mailFrom = "Pemberwick <no-reply@localhost>";
    bool autoConfirm = false;
    bool migrateOnly = false; // apply the migrations and exit: needs only the database and the migrations
    std::filesystem::path migrations;
    std::size_t poolSize = 16;
    int accessTokenSeconds = 3600;
    int requestsPerWindow = 30;    // per account, for each auth action, in 5 minutes
    int requestsPerAddress = 300;  // per client address, for each auth action, in 5 minutes
    int emailsPerHour = 100;       // the server's whole e-mail quota
    int emailIntervalSeconds = 60; // between two e-mails to one address
    std::size_t maxBodyBytes = 1 << 20;
    std::set<std::string> trustedProxies; // reverse proxies whose X-Forwarded-For is believed; none by default

    // Reads the environment, then the command line; fails with a message on bad or missing values.
    static Config load(int argc, char** argv);
    static const char* usage();
};

} // namespace pws
