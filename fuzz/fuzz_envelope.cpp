// Any JSON text as an envelope: opening fails with the app's own errors, never crashes or reads out of bounds.
#include "core/common/errors.h"
#include "core/security/vault_crypto.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const pw::VaultCrypto crypto;
    static const pw::SecretBytes key = pw::SecretBytes::copyOf(std::string_view("0123456789abcdef0123456789abcdef"));
    try {
        const pw::Json envelope = pw::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
        crypto.openJson(envelope, key.view(), "item", {"record", "list", 1});
    } catch (const pw::Error&) {
    }
    return 0;
}
