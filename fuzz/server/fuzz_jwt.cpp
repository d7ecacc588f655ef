// Any text as an access token: verification answers claims or nothing, never crashes. The input also makes the
// claims of a token that must verify as signed and must fail once any one of its bytes is changed.
#include "auth/jwt.h"
#include "core/common/base64.h"

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_jwt: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const pws::Jwt jwt(pw::SecretBytes::copyOf(std::string_view("a fixed secret for fuzzing, 32 bytes or more")));
    (void)jwt.verify(std::string_view(reinterpret_cast<const char*>(data), size));

    if (size < 3)
        return 0;
    const pw::Json claims = {{"sub", pw::base64Encode(pw::ByteView(data + 3, size - 3))}, {"exp", 4102444800}};
    std::string token = jwt.sign(claims);
    const auto verified = jwt.verify(token);
    require(verified && *verified == claims, "a signed token does not verify to its claims");
    const std::size_t at = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8) % token.size();
    token[at] = static_cast<char>(token[at] ^ (data[2] == 0 ? 1 : data[2]));
    require(!jwt.verify(token), "a token with a changed byte still verifies");
    return 0;
}
