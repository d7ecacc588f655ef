// Any JSON text as a share (and as the sender's keys): opening fails with the app's own errors only.
#include "core/common/errors.h"
#include "core/security/vault_crypto.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const pw::VaultCrypto crypto;
    static const pw::SecretBytes master = pw::SecretBytes::copyOf(std::string_view("0123456789abcdef0123456789abcdef"));
    static const pw::Json senderKeys = crypto.publicKeys(master.view(), "sender");
    try {
        const pw::Json value = pw::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
        const pw::Json& keys = value.is_object() && value.contains("keys") ? value["keys"] : senderKeys;
        crypto.openShare(value, master.view(), "sender", "recipient", "list", "editor", 1, keys);
    } catch (const pw::Error&) {
    }
    return 0;
}
