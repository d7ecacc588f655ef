#pragma once

#include "core/common/json.h"

#include <optional>
#include <string>

namespace pws {

class PgConnection;

// A "recover" call of pw_vault that registers a new device must prove the master key: a signature by the
// account's signing key over the caller, the device and the nonce the server issued to it. SQL cannot check an
// Ed25519 signature, so the gateway does, under its own role before the call, and vouches for a valid one with the
// transaction setting pw.recovery_proof that the procedure reads: this answers its value. The procedure spends the
// nonce in its own transaction, so a proof checked a moment earlier grants nothing twice. Anything else answers
// nothing and is left for the procedure to refuse.
std::optional<std::string> recoveryProof(PgConnection& db, const std::string& userId, const std::string& procedure,
                                         const pw::Json& parameters);

// The bytes the signature covers.
std::string recoveryProofMessage(const std::string& userId, const std::string& deviceId, const std::string& nonce);

} // namespace pws
