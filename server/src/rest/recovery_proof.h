#pragma once

#include "core/common/json.h"

#include <string>

namespace pws {

class PgConnection;

// A "recover" call of pw_vault that registers a new device must prove the master key: a signature by the
// account's signing key over the caller, the device and the nonce the server issued to it. SQL cannot check an
// Ed25519 signature, so the gateway does, inside the call's transaction and before it takes the caller's role, and
// vouches for a valid one with the setting pw.recovery_proof that the procedure reads. Anything else is left alone
// for the procedure to refuse.
void vouchForRecovery(PgConnection& db, const std::string& userId, const std::string& procedure,
                      const pw::Json& parameters);

// The bytes the signature covers.
std::string recoveryProofMessage(const std::string& userId, const std::string& deviceId, const std::string& nonce);

} // namespace pws
