// Any text as recovery words: fails with "Expected 24 BIP39 words" or the cipher's authentication error only.
#include "core/common/errors.h"
#include "core/security/vault_crypto.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const pw::VaultCrypto crypto;
    // The key is random but made once per process, so every input runs against the same envelope.
    static const pw::SecretBytes master = crypto.randomKey();
    // Sealing the key under a known phrase lets inputs that pass the word check go on to
    // decryption, where a wrong phrase ends in CipherAuthError.
    static const pw::Json envelope = crypto.recoveryEnvelope(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art",
        master.view(), "user");
    try {
        crypto.recover(std::string_view(reinterpret_cast<const char*>(data), size), envelope, "user");
    } catch (const pw::FormatError& e) {
        // Any other format error aborts, so the fuzzer reports it as a finding.
        if (e.code() != "Expected 24 BIP39 words")
            std::abort();
    } catch (const pw::CipherAuthError&) {
    }
    return 0;
}
