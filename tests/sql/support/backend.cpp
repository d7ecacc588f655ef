/*
 * Provides the test helpers: random v4-form ids, placeholder envelopes, share and key payloads,
 * and a Backend that drives the public pw_ functions. Every call runs in its own transaction as
 * the authenticated role, with JWT claims for the caller's user and an optional recovery proof set
 * local to that transaction. Accounts are made by inserting an auth user and initializing its
 * vault. Lists, invitations and shares are built from mutate calls, and row and revision read
 * tables directly for tests to inspect.
 */
#include "support/backend.h"

#include <array>
#include <chrono>
#include <random>

namespace pwtest {

namespace {

std::mt19937_64& randomEngine()
{
    // One engine per thread, seeded from random_device, so ids differ from run to run and do not
    // follow a test's own seed.
    thread_local std::mt19937_64 engine { std::random_device {}() };
    return engine;
}

// alphabetSize must not be zero, since alphabetSize - 1 would wrap.
std::string randomText(const char* alphabet, std::size_t alphabetSize, std::size_t length)
{
    std::uniform_int_distribution<std::size_t> pick(0, alphabetSize - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += alphabet[pick(randomEngine())];
    return text;
}

// An amr claim saying the user signed in by password at the current time in whole seconds.
json passwordSignInNow()
{
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return json::array({ { { "method", "password" }, { "timestamp", now.count() } } });
}

// JSON null when the query gave no value, else the parsed text.
json parsed(const Value& text) { return text ? json::parse(*text) : json(nullptr); }

} // namespace

std::string newUuid()
{
    std::uniform_int_distribution<unsigned> nibble(0, 15);
    // 36 random hex characters. Four become dashes, index 14 becomes the version digit 4, and
    // index 19 becomes one of 8, 9, a or b, giving the usual v4 UUID layout.
    std::string id = randomText("0123456789abcdef", 16, 36);
    for (const std::size_t dash : std::array<std::size_t, 4> { 8, 13, 18, 23 })
        id[dash] = '-';
    id[14] = '4';
    id[19] = "89ab"[nibble(randomEngine()) % 4];
    return id;
}

json envelope(const std::string& content)
{
    // Fixed nonce and tag with the content in plain text, so tests can compare envelopes by
    // content.
    return { { "v", 1 }, { "n", "AAAAAAAAAAAAAAAA" }, { "c", content }, { "t", "AAAAAAAAAAAAAAAAAAAAAA==" } };
}

json share(const std::string& content) { return { { "v", 1 }, { "sealed", content }, { "signature", "c2ln" } }; }

json publicKeys()
{
    static const char base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 43 random base64 characters plus '=' make 44, the base64 length of 32 bytes, for each of the
    // two keys.
    return { { "exchange", randomText(base64, 64, 43) + "=" }, { "signing", randomText(base64, 64, 43) + "=" } };
}

Caller Caller::on(const std::string& otherDevice) const
{
    Caller copy = *this;
    copy.device = otherDevice;
    return copy;
}

Backend::Backend()
    : db_(testDatabase())
{
}

Caller Backend::newUser(bool confirmed)
{
    Caller caller;
    caller.user = newUuid();
    caller.device = newUuid();
    caller.email = "user-" + caller.user + "@example.org";
    caller.amr = passwordSignInNow();
    // email_confirmed_at is set only for confirmed users; the password hash is a placeholder text.
    db_.run("insert into auth.users (id, email, password_hash, email_confirmed_at) "
            "values ($1, $2, 'not a hash', case when $3 then now() end)",
        { caller.user, caller.email, confirmed ? "true" : "false" });
    return caller;
}

Caller Backend::newAccount()
{
    Caller caller = newUser();
    caller.keys = publicKeys();
    json recovery = envelope("recovery of " + caller.user);
    recovery["salt"] = "c2FsdA==";
    // The vault is initialized with a recovery envelope that carries a salt, and the caller's
    // public keys are stored for later invitations and rotations.
    vault(caller, "initialize",
        { { "name", "first device" }, { "platform", "linux" }, { "envelope", recovery },
            { "public_keys", caller.keys } });
    return caller;
}

std::string Backend::addDevice(const Caller& account)
{
    const std::string device = newUuid();
    // A new device joins the account only through the recovery challenge, not through initialize.
    recoverWithProof(account.on(device), { { "name", "another device" }, { "platform", "linux" } });
    return device;
}

json Backend::call(const Caller& caller, const std::string& sql, const std::vector<Value>& params,
    const std::string& recoveryProof)
{
    const json claims = { { "sub", caller.user }, { "role", "authenticated" }, { "amr", caller.amr } };
    // All settings below are local to this transaction, since set_config's third argument is true
    // and the role is set with set local. Role and claims therefore end at commit or rollback.
    db_.run("begin");
    try {
        if (!recoveryProof.empty())
            db_.run("select set_config('pw.recovery_proof', $1, true)", { recoveryProof });
        db_.run("set local role authenticated");
        db_.run("select set_config('request.jwt.claims', $1, true)", { claims.dump() });
        const Value answer = db_.value(sql, params);
        db_.run("commit");
        return parsed(answer);
    } catch (...) {
        db_.run("rollback");
        throw;
    }
}

json Backend::snapshot(const Caller& caller, std::optional<long long> revision)
{
    return call(caller, "select public.pw_snapshot($1::uuid, $2::bigint)::text",
        { caller.device, revision ? Value(std::to_string(*revision)) : Value() });
}

json Backend::mutate(const Caller& caller, const std::string& action, const json& data, const std::string& operation)
{
    return call(caller, "select public.pw_mutate($1::uuid, $2::uuid, $3::text, $4::jsonb)::text",
        { caller.device, operation, action, data.dump() });
}

json Backend::access(const Caller& caller, const std::string& action, const json& data)
{
    return call(caller, "select public.pw_access($1::uuid, $2::text, $3::jsonb)::text",
        { caller.device, action, data.dump() });
}

json Backend::vault(const Caller& caller, const std::string& action, const json& data,
    const std::string& recoveryProof)
{
    return call(caller, "select public.pw_vault($1::uuid, $2::text, $3::jsonb)::text",
        { caller.device, action, data.dump() }, recoveryProof);
}

json Backend::recoverWithProof(const Caller& caller, const json& data)
{
    // The proof is the device id and the challenge nonce joined by a colon, passed to the recover
    // call as pw.recovery_proof.
    const std::string nonce = vault(caller, "recover_challenge")["nonce"];
    return vault(caller, "recover", data, caller.device + ":" + nonce);
}

json Backend::updateDeviceMetadata(const Caller& caller, const Value& model, const Value& appVersion)
{
    return call(caller, "select public.pw_update_device_metadata($1::uuid, $2::text, $3::text)::text",
        { caller.device, model, appVersion });
}

json Backend::deleteAccount(const Caller& caller, const std::string& user)
{
    return call(caller, "select public.pw_delete_account($1::uuid, $2::uuid)::text", { caller.device, user });
}

ListRef Backend::createList(const Caller& owner, int items)
{
    // Each item gets an "item i" envelope in creation order; the list is created at base 0 with an
    // owner key box.
    ListRef list { newUuid(), {} };
    json itemData = json::array();
    for (int i = 0; i < items; ++i) {
        list.items.push_back(newUuid());
        itemData.push_back({ { "id", list.items.back() }, { "envelope", envelope("item " + std::to_string(i)) } });
    }
    mutate(owner, "create",
        { { "list_id", list.id }, { "base", 0 }, { "envelope", envelope("list " + list.id) },
            { "owner_key", envelope("owner key") }, { "items", itemData } });
    return list;
}

std::string Backend::invite(
    const Caller& owner, const std::string& list, const Caller& target, const std::string& role)
{
    // The invitation carries the list's current key version and a share sealed for the target; its
    // id is then read back from pw_invitations.
    const json keyVersion = row("pw_lists", "id = $1", { list })["key_version"];
    mutate(owner, "invite",
        { { "list_id", list }, { "target", target.user }, { "role", role }, { "key_version", keyVersion },
            { "public_keys", target.keys }, { "envelope", pwtest::share("share for " + target.user) } });
    return row("pw_invitations", "list_id = $1 and target_id = $2", { list, target.user })["id"];
}

void Backend::share(const Caller& owner, const std::string& list, const Caller& member, const std::string& role)
{
    const std::string invitation = invite(owner, list, member, role);
    mutate(member, "accept", { { "id", invitation }, { "owner_keys", owner.keys } });
}

long long Backend::revision(const std::string& user)
{
    const Value value = db_.value("select revision from pw_user_state where user_id = $1", { user });
    // 0 when the user has no state row yet.
    return value ? std::stoll(*value) : 0;
}

json Backend::row(const std::string& table, const std::string& where, const std::vector<Value>& params)
{
    // Table and condition are put into the SQL text as given, and each row is turned into JSON;
    // the result is JSON null when no row matches.
    return parsed(db_.value("select to_jsonb(t)::text from " + table + " t where " + where, params));
}

} // namespace pwtest
