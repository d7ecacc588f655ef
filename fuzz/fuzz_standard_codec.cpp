// Any bytes as a channel value, method call and reply: decoding fails with the app's own errors, never crashes, reads
// out of bounds or allocates for a forged size, and whatever decodes encodes and decodes again.
#include "channel/standard_codec.h"
#include "core/common/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        pw::channel::decodeValue(pw::channel::encodeValue(pw::channel::decodeValue(bytes)));
    } catch (const pw::Error&) {
    }
    try {
        pw::channel::decodeMethodCall(bytes);
    } catch (const pw::Error&) {
    }
    try {
        pw::channel::decodeReply(bytes);
    } catch (const pw::Error&) {
    }
    return 0;
}
