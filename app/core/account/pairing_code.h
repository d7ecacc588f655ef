#pragma once

#include "core/security/secret_bytes.h"

#include <QString>

#include <string>

namespace pw {

class VaultCrypto;

// The five values a pairing code carries: format version 1, then these.
struct PairingParts {
    std::string userId;
    std::string requestId;
    std::string deviceId;
    SecretBytes secret; // the pairing secret as standard Base64 text (44 characters)
};

// Accepts the code as typed, pasted or scanned: white space, zero-width characters, the QR prefix, either Base64
// alphabet and missing padding. Fails with FormatError "pairing_code_invalid".
PairingParts decodePairingCode(const QString& text);

// URL-safe Base64 (padded) of the compact JSON array of the parts.
std::string pairingCode(const PairingParts& parts);
// "pemberwick-pairing:" + the code.
std::string pairingQrText(const PairingParts& parts);
// Standard Base64 of SHA-256 of context("pairing-proof", [1, user, request, device, secret]).
std::string pairingChallenge(const PairingParts& parts);
// derive(secret, "pairing", [user, request, device]).
SecretBytes pairingKey(const VaultCrypto& crypto, const PairingParts& parts);

} // namespace pw
