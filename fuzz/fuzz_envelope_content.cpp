// Any bytes as the decrypted content of a list or an item: sealed under the target's key first, so that opening
// succeeds and the parsing after decryption and the model's reading of the content run on them.
#include "core/common/errors.h"
#include "core/model/models.h"
#include "core/security/vault_crypto.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const pw::VaultCrypto crypto;
    static const pw::SecretBytes key = pw::SecretBytes::copyOf(std::string_view("0123456789abcdef0123456789abcdef"));
    static const pw::JsonRef row = std::make_shared<const pw::Json>(pw::parseJson(
        R"({"id":"record","list_id":"list","version":1,"key_version":1,"created_at":"2026-12-01T12:00:00.000Z",)"
        R"("updated_at":"2026-12-01T12:00:00.000Z"})"));
    const pw::ContextValues context{"record", "list", 1};
    const pw::Json envelope = crypto.seal(pw::ByteView(data, size), key.view(), "item", context);
    try {
        const auto content = std::make_shared<const pw::Json>(crypto.openJson(envelope, key.view(), "item", context));
        const pw::EntryData entry{row, content};
        (void)entry.position();
        (void)entry.note();
        (void)entry.priority();
        (void)pw::quantityText(*content);
        const pw::ListViewData list{row, content, {entry}};
        (void)list.color();
        (void)list.icon();
        (void)list.description();
        (void)list.active();
    } catch (const pw::Error&) {
    }
    return 0;
}
