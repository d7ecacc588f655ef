#pragma once

#include "support/pg_connection.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace pwtest {

using nlohmann::json;

std::string newUuid();
// A well-formed sealed envelope whose ciphertext is the given text, so that tests can trace it.
json envelope(const std::string& content);
// A well-formed share of a list key, traceable like envelope().
json share(const std::string& content);
// A random, well-formed public-keys object.
json publicKeys();

// Who calls: the account of the access token and the device it names.
struct Caller {
    std::string user;
    std::string device;
    std::string email;
    json keys; // the account's public keys; null without a vault
    json amr; // the token's "amr" claim
    Caller on(const std::string& otherDevice) const;
};

// A call's outcome as text, for tables of expected results: "ok" or "<SQLSTATE> <message>".
template <typename Call> std::string outcome(Call&& call)
{
    try {
        call();
        return "ok";
    } catch (const pws::PgError& e) {
        return e.sqlState() + " " + e.what();
    }
}

struct ListRef {
    std::string id;
    std::vector<std::string> items;
};

// The procedures as the gateway calls them, and the arranging and inspecting around them. Every
// account it creates is new, so tests share no state even when they run side by side.
class Backend {
public:
    Backend();

    // The cluster's owner, for arranging and inspecting past the procedures.
    PgConnection& db() { return db_; }

    Caller newUser(bool confirmed = true);
    Caller newAccount();
    std::string addDevice(const Caller& account);

    // In one transaction, as the gateway: role authenticated, the caller's claims, then the call.
    // `recoveryProof`: what the gateway vouches for after checking a recovery signature ("<device>:<nonce>").
    json call(const Caller& caller, const std::string& sql, const std::vector<Value>& params,
        const std::string& recoveryProof = {});
    json snapshot(const Caller& caller, std::optional<long long> revision = {});
    json mutate(const Caller& caller, const std::string& action, const json& data,
        const std::string& operation = newUuid());
    json access(const Caller& caller, const std::string& action, const json& data);
    json vault(const Caller& caller, const std::string& action, const json& data = json::object(),
        const std::string& recoveryProof = {});
    // "recover" of a new device as the gateway passes it on once the device signed its challenge.
    json recoverWithProof(const Caller& caller, const json& data);
    json updateDeviceMetadata(const Caller& caller, const Value& model, const Value& appVersion);
    json deleteAccount(const Caller& caller, const std::string& user);

    ListRef createList(const Caller& owner, int items = 0);
    std::string invite(const Caller& owner, const std::string& list, const Caller& target, const std::string& role);
    void share(const Caller& owner, const std::string& list, const Caller& member, const std::string& role);

    long long revision(const std::string& user);
    // One row of the database as a JSON object (null when there is none).
    json row(const std::string& table, const std::string& where, const std::vector<Value>& params);

private:
    PgConnection db_;
};

} // namespace pwtest
