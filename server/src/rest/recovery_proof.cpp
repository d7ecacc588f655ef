/*
 * For a pw_vault call whose p_action is "recover", the proof id "deviceId:nonce" is made only once
 * several checks pass. A challenge for that user, device and nonce must exist and be unexpired.
 * The Ed25519 signature in p_data must verify against the vault's stored signing key, over a
 * message built from the user, device and nonce. Any other procedure, or any failed check, gives
 * nullopt.
 */
#include "rest/recovery_proof.h"

#include "auth/sessions.h"
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/security/context_values.h"
#include "db/pg_connection.h"

#include <sodium.h>

namespace pws {

namespace {

std::string textAt(const pw::Json& object, const char* key)
{
    const auto found = object.find(key); // end() for anything but an object
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool verifies(const std::string& signingKey, const std::string& signature, const std::string& message)
{
    try {
        const pw::Bytes key = pw::base64Decode(signingKey);
        const pw::Bytes bytes = pw::base64Decode(signature);
        // The key and signature lengths are checked first, so libsodium reads only buffers of its
        // fixed sizes. crypto_sign_verify_detached returns 0 on a valid signature.
        return key.size() == crypto_sign_PUBLICKEYBYTES && bytes.size() == crypto_sign_BYTES
            && crypto_sign_verify_detached(bytes.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                           message.size(), key.data())
            == 0;
    } catch (const pw::FormatError&) {
        return false;
    }
}

} // namespace

std::string recoveryProofMessage(const std::string& userId, const std::string& deviceId, const std::string& nonce)
{
    // The label and the three values make up the signed message, so a signature made for another
    // device or nonce does not verify.
    return pw::contextBytes("recovery proof", {userId, deviceId, nonce});
}

std::optional<std::string> recoveryProof(PgConnection& db, const std::string& userId, const std::string& procedure,
                                         const pw::Json& parameters)
{
    if (procedure != "pw_vault" || textAt(parameters, "p_action") != "recover")
        return std::nullopt;
    const std::string deviceId = textAt(parameters, "p_device");
    const auto data = parameters.find("p_data");
    // Both ids must be UUIDs before they reach the $1::uuid and $2::uuid casts in the query.
    if (data == parameters.end() || !Sessions::isUuid(userId) || !Sessions::isUuid(deviceId))
        return std::nullopt;
    // If p_data is not an object, both fields read as "" and the proof is refused.
    const std::string nonce = textAt(*data, "nonce");
    const std::string signature = textAt(*data, "signature");
    if (nonce.empty() || signature.empty())
        return std::nullopt;
    // The challenge must match user, device and nonce and expire after now(). The signing key
    // comes from that user's vault.
    const PgResult found = db.exec(
        "select v.public_keys ->> 'signing' from public.pw_vaults v join public.pw_recovery_challenges c on "
        "c.user_id = v.user_id where v.user_id = $1::uuid and c.device_id = $2::uuid and c.nonce = $3 and "
        "c.expires_at > now()",
        {userId, deviceId, nonce});
    // A vault without a signing key gives NULL and is refused.
    if (found.rows() == 0 || found.isNull(0, 0)
        || !verifies(found.text(0, 0), signature, recoveryProofMessage(userId, deviceId, nonce)))
        return std::nullopt;
    return deviceId + ":" + nonce;
}

} // namespace pws
