/*
 * Holds one user's identity on this device and drives the backend vault procedure for it. load
 * reads or creates the device id and reads the master key from the secure store, in slots keyed by
 * the user id. initialize, recover and claim obtain a master key from a new random key, the
 * recovery words or a pairing envelope, check it where a vault record exists, and store it through
 * _save, which writes the store before it sets masterKey_. Every server step goes through vault,
 * which wraps an action and its data into one pw_vault call for this device. Pairing runs
 * requestApproval and claim on the new device, and inspectApproval and approve on the unlocked
 * one, all bound to the same code parts and challenge.
 */
#include "core/account/account.h"

#include "core/account/pairing_code.h"
#include "core/backend/backend_client.h"
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/common/uuid.h"
#include "core/config/build_settings.h"
#include "core/config/device_details.h"
#include "core/security/vault_crypto.h"
#include "platform/secure_store.h"

#include <nlohmann/json.hpp>

namespace pw {

namespace {

// Purpose label passed both to seal in approve and to open in claim, so both sides must name the
// same purpose.
constexpr char devicePurpose[] = "device-master";

// Builds {"id": requestId}, the payload poll and claim send to name the pairing request.
Json requestId(const PairingParts& parts)
{
    Json data = Json::object();
    data["id"] = parts.requestId;
    return data;
}

// Adds the target device id to the request id, so lookup_approval and approve name both the
// request and the device it is for.
Json approvalTarget(const PairingParts& parts)
{
    Json data = requestId(parts);
    data["target"] = parts.deviceId;
    return data;
}

} // namespace

Account::Account(const VaultCrypto& crypto, SecureStore& secureStore, BackendClient* client, std::string userId,
    const QString& hostName)
    : crypto_(crypto), secureStore_(secureStore), client_(client), userId_(std::move(userId)),
      details_(deviceDetails(hostName))
{
}

Account::~Account()
{
    // Drops the master key when the account goes away, the same way an explicit lock does.
    lock();
}

ByteView Account::masterKey() const
{
    if (!masterKey_)
        throw StateError("locked");
    // The view points into masterKey_, so it is valid only until the next lock, _save or
    // destruction.
    return masterKey_->view();
}

QString Account::deviceSlot() const
{
    // Slot names depend on the user id, so several accounts on one machine keep separate device
    // ids and keys; the user id "local" gives "device.local".
    return QStringLiteral("device.") + QString::fromStdString(userId_);
}

QString Account::masterSlot() const
{
    return QStringLiteral("master.") + QString::fromStdString(userId_);
}

QCoro::Task<> Account::load()
{
    const auto stored = co_await secureStore_.read(deviceSlot());
    // A missing or empty entry gets a new UUID; the id is written back on each load, whether it
    // was read or made.
    device_ = stored && !stored->empty() ? std::string(stored->text()) : newUuid();
    co_await secureStore_.write(deviceSlot(), SecretBytes::copyOf(device_));

    const auto master = co_await secureStore_.read(masterSlot());
    // An empty stored key counts as no key.
    if (master && !master->empty()) {
        SecretBytes key = base64DecodeSecret(master->text());
        // A stored key that decodes to any size other than 32 bytes stops the load instead of
        // leaving the account with an unusable key.
        if (key.size() != 32)
            throw StateError("corrupt_store", "the stored master key is not 32 bytes");
        masterKey_ = std::move(key);
    } else if (!client_) {
        co_await _save(crypto_.randomKey());
    }
}

QCoro::Task<> Account::_save(SecretBytes key)
{
    // The size is checked before anything is written, and the store is written before masterKey_
    // is set, so a failed write leaves the account as it was.
    if (key.size() != 32)
        throw FormatError("Master key");
    co_await secureStore_.write(masterSlot(), base64EncodeSecret(key.view()));
    masterKey_ = std::move(key);
}

void Account::lock()
{
    masterKey_.reset();
}

QCoro::Task<> Account::forget()
{
    // Locks first, so the key is gone from memory even if a store removal fails.
    lock();
    co_await secureStore_.remove(masterSlot());
    co_await secureStore_.remove(deviceSlot());
}

QCoro::Task<Json> Account::vault(std::string action, Json data, std::chrono::milliseconds timeLimit)
{
    if (!client_)
        throw StateError("backend_missing", "the vault needs a backend");
    Json parameters = Json::object();
    parameters["p_device"] = device_;
    parameters["p_action"] = std::move(action);
    parameters["p_data"] = data.is_null() ? Json::object() : std::move(data);
    // The backend answer comes back as it is; rpc errors are not caught here.
    co_return co_await client_->rpc(QStringLiteral("pw_vault"), std::move(parameters), timeLimit);
}

QCoro::Task<std::optional<Json>> Account::vaultInfo(std::chrono::milliseconds timeLimit)
{
    Json answer = co_await vault("read", Json::object(), timeLimit);
    // Any non-null answer goes through jsonObject before it is returned.
    if (answer.is_null())
        co_return std::nullopt;
    co_return jsonObject(answer);
}

QCoro::Task<> Account::initialize(SecretBytes words)
{
    // If the initialize call throws, _save never runs and this device stays without a key, so a
    // second attempt makes a fresh key.
    SecretBytes master = crypto_.randomKey();
    // Starts from the device details, so the first device is registered in the same call.
    Json data = details_;
    data["envelope"] = crypto_.recoveryEnvelope(words.text(), master.view(), userId_);
    data["public_keys"] = crypto_.publicKeys(master.view(), userId_);
    co_await vault("initialize", std::move(data));
    co_await _save(std::move(master));
}

QCoro::Task<> Account::recover(SecretBytes words)
{
    const std::optional<Json> record = co_await vaultInfo();
    if (!record)
        throw StateError("vault_missing", "the account has no vault yet");
    // The candidate from the envelope is checked against the published public keys before the
    // device rebinds with it or stores it, so wrong words fail before touching server or store.
    SecretBytes candidate = crypto_.recover(words.text(), record->value("envelope", Json()), userId_);
    _verify(candidate.view(), record->value("public_keys", Json()));
    // Uses rebindLimit, 7000 ms against the 10000 ms vaultLimit used by the other calls here.
    co_await _rebind(candidate.view(), rebindLimit);
    co_await _save(std::move(candidate));
}

void Account::_verify(ByteView candidate, const Json& keys) const
{
    // Derives public keys from the candidate and compares exchange and signing as strings; a
    // missing, non-string or different entry fails.
    const Json own = crypto_.publicKeys(candidate, userId_);
    const auto same = [&](const char* name) {
        return keys.is_object() && keys.contains(name) && keys[name].is_string() && keys[name] == own[name];
    };
    if (!same("exchange") || !same("signing"))
        throw FormatError("Account identity");
}

QCoro::Task<> Account::rebind(std::chrono::milliseconds timeLimit)
{
    // A locked account passes an empty view, which makes _rebind register without a challenge.
    const ByteView master = masterKey_ ? masterKey_->view() : ByteView();
    co_await _rebind(master, timeLimit);
}

QCoro::Task<> Account::_rebind(ByteView master, std::chrono::milliseconds timeLimit)
{
    // In local mode nothing is registered.
    if (!client_)
        co_return;
    Json data = details_;
    // Only a device the server knows may register again without proof; a new one must show the master key.
    if (!master.empty()) {
        // The server's nonce goes into the signed proof together with user id and device id.
        const Json challenge = co_await vault("recover_challenge", Json::object(), timeLimit);
        const std::string nonce(textMember(jsonObject(challenge), "nonce"));
        // An empty nonce is refused before any signing.
        if (nonce.empty())
            throw FormatError("Invalid recovery challenge");
        data["nonce"] = nonce;
        data["signature"] = crypto_.recoveryProof(master, userId_, device_, nonce);
    }
    co_await vault("recover", std::move(data), timeLimit);
}

QCoro::Task<> Account::renew(SecretBytes words)
{
    const std::optional<Json> record = co_await vaultInfo();
    if (!record)
        throw StateError("vault_missing", "the account has no vault yet");
    // The record is read before the lock check, so a missing vault reports vault_missing even
    // while locked.
    if (!masterKey_)
        throw StateError("locked");
    Json data = Json::object();
    // The revision from the record just read goes with the new envelope; a record without one
    // sends null.
    data["revision"] = record->value("revision", Json());
    data["envelope"] = crypto_.recoveryEnvelope(words.text(), masterKey_->view(), userId_);
    co_await vault("rotate_recovery", std::move(data));
}

QCoro::Task<> Account::reportDeviceDetails()
{
    if (!client_)
        co_return;
    Json parameters = Json::object();
    parameters["p_device"] = device_;
    parameters["p_model"] = nullptr; // the desktop reports no model
    parameters["p_app_version"] = PEMBERWICK_VERSION_TEXT;
    co_await client_->rpc(QStringLiteral("pw_update_device_metadata"), std::move(parameters), vaultLimit);
}

QCoro::Task<std::string> Account::requestApproval()
{
    // A fresh 32-byte secret goes into the code only; the server receives the challenge derived
    // from it, not the secret.
    SecretBytes secret = SecretBytes::random(32);
    PairingParts parts { userId_, newUuid(), device_, base64EncodeSecret(secret.view()) };
    Json data = details_;
    data["id"] = parts.requestId;
    data["challenge"] = _challenge(parts);
    try {
        co_await vault("request", std::move(data));
    } catch (const BackendError& error) {
        // A backend refusal with SQL state 42501 becomes StateError pairing_session with the
        // backend's message; every other error passes on.
        if (error.sqlState() == "42501")
            throw StateError("pairing_session", error.message());
        throw;
    }
    co_return pairingCode(parts);
}

QCoro::Task<bool> Account::claim(QString code)
{
    PairingParts parts = _decodeCode(code);
    // A code made for another device is refused before any polling.
    if (parts.deviceId != device_)
        throw FormatError("Target device");
    const Json answer = co_await vault("poll", requestId(parts));
    // Null means not approved yet, and the caller may poll again.
    if (answer.is_null())
        co_return false;
    const SecretBytes key = pairingKey(crypto_, parts);
    // Opens with the same purpose and context values approve sealed with, so both sides must name
    // the same user, request and device.
    SecretBytes candidate
        = crypto_.open(answer, key.view(), devicePurpose, { parts.userId, parts.requestId, parts.deviceId });
    const std::optional<Json> record = co_await vaultInfo();
    if (!record)
        throw StateError("vault_missing", "the account has no vault yet");
    // The received key is checked before claim is sent and before storing, so a wrong key neither
    // claims the request nor reaches the store.
    _verify(candidate.view(), record->value("public_keys", Json()));
    co_await vault("claim", requestId(parts));
    co_await _save(std::move(candidate));
    co_return true;
}

QCoro::Task<Json> Account::inspectApproval(QString code)
{
    PairingParts parts = _decodeCode(code);
    const Json target = approvalTarget(parts);
    Json answer;
    // The retry happens outside the catch block, because co_await may not appear inside a handler.
    bool again = false;
    try {
        answer = co_await vault("lookup_approval", target);
    } catch (const BackendError& error) {
        // An unlocked approver can register itself again; a locked one cannot and hears the refusal.
        if (error.message() != "device_required" || !masterKey_)
            throw;
        again = true;
    }
    if (again) {
        // rebind proves the unlocked key to the server, then the lookup is tried once more; a
        // second failure passes on.
        co_await rebind();
        answer = co_await vault("lookup_approval", target);
    }
    co_return _checkedApproval(parts, std::move(answer));
}

Json Account::_checkedApproval(const PairingParts& parts, Json answer) const
{
    const auto challenge = answer.is_object() ? answer.find("challenge") : answer.end();
    // The answer's challenge must equal the one recomputed from the code, so a code whose secret
    // or ids differ from the request is refused.
    if (!answer.is_object() || challenge == answer.end() || !challenge->is_string()
        || challenge->get_ref<const std::string&>() != _challenge(parts))
        throw FormatError("pairing_code_invalid");
    return answer;
}

QCoro::Task<> Account::approve(QString code)
{
    PairingParts parts = _decodeCode(code);
    // The code is decoded here for its parts; inspectApproval checks the challenge and may rebind
    // this device once.
    const Json answer = co_await inspectApproval(code);
    const SecretBytes key = pairingKey(crypto_, parts);
    // Checked after inspection, since inspecting does not need the key but sealing does.
    if (!masterKey_)
        throw StateError("locked");
    Json data = approvalTarget(parts);
    // Echoes the challenge that _checkedApproval has just checked.
    data["challenge"] = answer["challenge"];
    data["envelope"] = crypto_.seal(
        masterKey_->view(), key.view(), devicePurpose, { parts.userId, parts.requestId, parts.deviceId });
    co_await vault("approve", std::move(data));
}

PairingParts Account::_decodeCode(const QString& code) const
{
    PairingParts parts = decodePairingCode(code);
    // A code for another user id fails with pairing_other_account even when it is otherwise well
    // formed.
    if (parts.userId != userId_)
        throw FormatError("pairing_other_account");
    return parts;
}

std::string Account::_challenge(const PairingParts& parts) const
{
    return pairingChallenge(parts);
}

} // namespace pw
