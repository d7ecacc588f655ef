// Any bytes as the opened content of a share (first byte even) or of a shared list name (odd): sealed to the
// recipient and signed with the sender's key inside the target, so that the signature holds and the checks of the
// opened content run on them.
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/security/vault_crypto.h"

#include <sodium.h>

#include <array>

namespace {

constexpr std::string_view sender = "sender";
constexpr std::string_view recipient = "recipient";
constexpr std::string_view list = "list";
constexpr std::string_view role = "editor";

struct Keys {
    pw::VaultCrypto crypto;
    pw::SecretBytes master = pw::SecretBytes::copyOf(std::string_view("0123456789abcdef0123456789abcdef"));
    pw::Json senderKeys = crypto.publicKeys(master.view(), sender);
    pw::Bytes recipientExchange = pw::base64Decode(crypto.publicKeys(master.view(), recipient)["exchange"].get<std::string>());
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> signing{};

    Keys()
    {
        // The sender's signing key as the app derives it from the master key.
        const pw::SecretBytes seed = crypto.derive(master.view(), "ed25519", {sender});
        std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
        crypto_sign_seed_keypair(publicKey.data(), signing.data(), seed.data());
    }
};

pw::Json signedBox(const Keys& keys, pw::ByteView content, std::string_view label, pw::ContextValues values)
{
    pw::Bytes sealed(content.size() + crypto_box_SEALBYTES);
    crypto_box_seal(sealed.data(), content.data(), content.size(), keys.recipientExchange.data());
    const std::string sealedText = pw::base64Encode(sealed);
    values.emplace_back(sealedText);
    const std::string message = pw::VaultCrypto::context(label, values);
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), keys.signing.data());
    return pw::Json{{"v", 1}, {"sealed", sealedText}, {"signature", pw::base64Encode(signature)}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Keys keys;
    if (size == 0)
        return 0;
    const bool name = (data[0] & 1) != 0;
    const pw::ByteView content(data + 1, size - 1);
    try {
        if (name) {
            const pw::Json box = signedBox(keys, content, "share-name-signature", {sender, recipient, list});
            keys.crypto.openShareName(box, keys.master.view(), sender, recipient, list, keys.senderKeys);
        } else {
            const pw::Json box =
                signedBox(keys, content, "share-signature", {sender, recipient, list, role, std::int64_t{1}});
            keys.crypto.openShare(box, keys.master.view(), sender, recipient, list, role, 1, keys.senderKeys);
        }
    } catch (const pw::Error&) {
    }
    return 0;
}
