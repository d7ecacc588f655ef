/*
 * Builds the server's Config from environment variables and then command-line options, which
 * override them, through one table that pairs each option with its variable and a function that
 * parses and stores the value. Numbers go through number, the listen address through listen and
 * the proxy list through trustProxies, each throwing std::invalid_argument with a message the user
 * can read. After both sources are read, load checks the required values and fills publicUrl from
 * the listen address when none was given.
 */
#include "config.h"

#include "net/client_address.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace pws {

namespace {

// Accepts only text that std::stoi reads to its end and whose value is above zero: "16" gives 16,
// while "16x" stops with used 2 of 3, "0" and "-4" fail the sign test, and a value beyond int
// makes stoi throw, which is caught. Every failure ends in the same message naming `name`.
int number(const std::string& text, const char* name)
{
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size() && value > 0)
            return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument(std::string(name) + " must be a positive whole number");
}

void listen(Config& config, const std::string& value)
{
    // The last colon splits the address from the port, so an IPv6 address keeps its own colons:
    // "::1:9000" gives the address "::1" and port 9000.
    const auto colon = value.rfind(':');
    if (colon == std::string::npos)
        throw std::invalid_argument("--listen takes ADDRESS:PORT");
    config.listenAddress = value.substr(0, colon);
    const int port = number(value.substr(colon + 1), "the listen port");
    // number already rejects zero and negatives, so only the upper bound is left to check before
    // the narrowing cast.
    if (port > 65535)
        throw std::invalid_argument("the listen port must be at most 65535");
    config.listenPort = static_cast<unsigned short>(port);
}

void trustProxies(Config& config, const std::string& value)
{
    // Clearing first makes the last source given replace the list, so a command-line value
    // overrides the environment instead of adding to it.
    config.trustedProxies.clear();
    std::size_t start = 0;
    // Splits on commas, and the <= lets the text after the last comma be read; empty pieces are
    // skipped, so "a,,b" yields "a", "" and "b", and an empty value reads one empty piece and
    // leaves the list empty.
    while (start <= value.size()) {
        const auto comma = std::min(value.find(',', start), value.size());
        const std::string entry = value.substr(start, comma - start);
        start = comma + 1;
        if (entry.empty())
            continue;
        // An entry that normalAddress turns into an empty string is refused, and stored entries
        // are in the form normalAddress gives.
        const std::string address = normalAddress(entry);
        if (address.empty())
            throw std::invalid_argument("--trusted-proxies takes IP addresses separated by commas, not " + entry);
        config.trustedProxies.insert(address);
    }
}

bool isPublishableKey(const std::string& key)
{
    // 46 characters with the 15-character prefix leaves exactly 31, each of which must be an ASCII
    // letter or digit; the loop starts at 15, just past the prefix.
    if (key.size() != 46 || key.rfind("sb_publishable_", 0) != 0)
        return false;
    for (std::size_t i = 15; i < key.size(); ++i) {
        const char c = key[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

} // namespace

// The defaults in this text are written by hand and match the initial values in Config, so
// changing one needs the same change in the other.
const char* Config::usage()
{
    return "Usage: pemberwick-server [options]\n"
           "The Pemberwick backend: auth service, remote procedures and realtime feed over PostgreSQL.\n\n"
           "  --listen ADDRESS:PORT       PEMBERWICK_LISTEN             default 127.0.0.1:54321\n"
           "  --database URL              PEMBERWICK_DATABASE_URL       PostgreSQL connection (required)\n"
           "  --jwt-secret-file PATH      PEMBERWICK_JWT_SECRET_FILE    created (0600) when missing; default jwt-secret\n"
           "  --publishable-key KEY       PEMBERWICK_PUBLISHABLE_KEY    sb_publishable_ + 31 letters and digits (required)\n"
           "  --public-url URL            PEMBERWICK_PUBLIC_URL         base address used in e-mail links\n"
           "  --site-url URL              PEMBERWICK_SITE_URL           where confirmation links lead by default\n"
           "                                                            (app.pemberwick.pemberwick://auth-callback)\n"
           "  --mail-dir DIR              PEMBERWICK_MAIL_DIR           write each e-mail as a .eml file here\n"
           "  --smtp-url URL              PEMBERWICK_SMTP_URL           or send them through this SMTP server\n"
           "  --mail-from ADDRESS         PEMBERWICK_MAIL_FROM\n"
           "  --auto-confirm              PEMBERWICK_AUTO_CONFIRM=1     sign-ups need no confirmation\n"
           "  --migrations DIR            PEMBERWICK_MIGRATIONS         the SQL migrations to apply at start\n"
           "  --migrate-only                                            apply them, print each one applied, exit\n"
           "  --pool-size N               PEMBERWICK_POOL_SIZE          database connections (default 16)\n"
           "  --access-token-seconds N    PEMBERWICK_ACCESS_TOKEN_SECONDS  default 3600\n"
           "  --requests-per-window N     PEMBERWICK_REQUESTS_PER_WINDOW   auth requests per account and action\n"
           "                                                            in 5 minutes (default 30)\n"
           "  --requests-per-address N    PEMBERWICK_REQUESTS_PER_ADDRESS  the same per client address (default 300)\n"
           "  --emails-per-hour N         PEMBERWICK_EMAILS_PER_HOUR    the server's e-mail quota (default 100)\n"
           "  --email-interval-seconds N  PEMBERWICK_EMAIL_INTERVAL_SECONDS  between e-mails to one address (default 60)\n"
           "  --trusted-proxies A,B       PEMBERWICK_TRUSTED_PROXIES    reverse proxies whose X-Forwarded-For\n"
           "                                                            names the client (default none)\n"
           "  --help, --version\n";
}

Config Config::load(int argc, char** argv)
{
    Config config;
    // Each row maps an option and its variable to a captureless lambda, which converts to the
    // plain function pointer that apply holds.
    struct Setting {
        const char* option;
        const char* variable;
        void (*apply)(Config&, const std::string&);
    };
    static const Setting settings[] = {
        {"--listen", "PEMBERWICK_LISTEN", [](Config& c, const std::string& v) { listen(c, v); }},
        {"--database", "PEMBERWICK_DATABASE_URL", [](Config& c, const std::string& v) { c.databaseUrl = v; }},
        {"--jwt-secret-file", "PEMBERWICK_JWT_SECRET_FILE", [](Config& c, const std::string& v) { c.jwtSecretFile = v; }},
        {"--publishable-key", "PEMBERWICK_PUBLISHABLE_KEY", [](Config& c, const std::string& v) { c.publishableKey = v; }},
        {"--public-url", "PEMBERWICK_PUBLIC_URL", [](Config& c, const std::string& v) { c.publicUrl = v; }},
        {"--site-url", "PEMBERWICK_SITE_URL", [](Config& c, const std::string& v) { c.siteUrl = v; }},
        {"--mail-dir", "PEMBERWICK_MAIL_DIR", [](Config& c, const std::string& v) { c.mailDirectory = v; }},
        {"--smtp-url", "PEMBERWICK_SMTP_URL", [](Config& c, const std::string& v) { c.smtpUrl = v; }},
        {"--mail-from", "PEMBERWICK_MAIL_FROM", [](Config& c, const std::string& v) { c.mailFrom = v; }},
        {"--migrations", "PEMBERWICK_MIGRATIONS", [](Config& c, const std::string& v) { c.migrations = v; }},
        {"--pool-size", "PEMBERWICK_POOL_SIZE",
         [](Config& c, const std::string& v) { c.poolSize = static_cast<std::size_t>(number(v, "--pool-size")); }},
        {"--access-token-seconds", "PEMBERWICK_ACCESS_TOKEN_SECONDS",
         [](Config& c, const std::string& v) { c.accessTokenSeconds = number(v, "--access-token-seconds"); }},
        {"--requests-per-window", "PEMBERWICK_REQUESTS_PER_WINDOW",
         [](Config& c, const std::string& v) { c.requestsPerWindow = number(v, "--requests-per-window"); }},
        {"--requests-per-address", "PEMBERWICK_REQUESTS_PER_ADDRESS",
         [](Config& c, const std::string& v) { c.requestsPerAddress = number(v, "--requests-per-address"); }},
        {"--email-interval-seconds", "PEMBERWICK_EMAIL_INTERVAL_SECONDS",
         [](Config& c, const std::string& v) { c.emailIntervalSeconds = number(v, "--email-interval-seconds"); }},
        {"--emails-per-hour", "PEMBERWICK_EMAILS_PER_HOUR",
         [](Config& c, const std::string& v) { c.emailsPerHour = number(v, "--emails-per-hour"); }},
        {"--trusted-proxies", "PEMBERWICK_TRUSTED_PROXIES", trustProxies},
    };
    // Environment first: a variable that is unset or empty leaves the default in place.
    for (const auto& setting : settings) {
        if (const char* value = std::getenv(setting.variable); value && *value)
            setting.apply(config, value);
    }
    // Unlike the table's variables, this one is read even when empty; any value other than "1" or
    // "true" sets autoConfirm to false.
    if (const char* value = std::getenv("PEMBERWICK_AUTO_CONFIRM"))
        config.autoConfirm = std::string_view(value) == "1" || std::string_view(value) == "true";

    // The command line runs after the environment, so its values win; a repeated option is applied
    // each time and the last one stays.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--auto-confirm") {
            config.autoConfirm = true;
            continue;
        }
        if (argument == "--migrate-only") {
            config.migrateOnly = true;
            continue;
        }
        bool known = false;
        for (const auto& setting : settings) {
            if (argument == setting.option) {
                // The next argument is always taken as the value, even if it looks like an option,
                // and i is advanced past it.
                if (i + 1 >= argc)
                    throw std::invalid_argument(std::string(setting.option) + " needs a value");
                setting.apply(config, argv[++i]);
                known = true;
                break;
            }
        }
        if (!known)
            throw std::invalid_argument("unknown option " + std::string(argument));
    }

    // The database and migrations are required even with --migrate-only, which returns before the
    // key and mail checks that only serving needs.
    if (config.databaseUrl.empty())
        throw std::invalid_argument("--database (PEMBERWICK_DATABASE_URL) is required");
    if (config.migrations.empty())
        throw std::invalid_argument("--migrations (PEMBERWICK_MIGRATIONS) is required");
    if (config.migrateOnly)
        return config;
    if (!isPublishableKey(config.publishableKey))
        throw std::invalid_argument("--publishable-key must be sb_publishable_ followed by 31 letters and digits");
    if (config.mailDirectory.empty() && config.smtpUrl.empty())
        throw std::invalid_argument("give --mail-dir or --smtp-url for the e-mails the server sends");
    if (config.publicUrl.empty())
        config.publicUrl = "http://" + config.listenAddress + ":" + std::to_string(config.listenPort);
    return config;
}

} // namespace pws
