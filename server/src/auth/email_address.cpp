/*
 * Checks an e-mail address in two passes. First, each byte sequence is decoded as UTF-8 and each
 * code point is tested against a table of refused ranges. Then the text is split at its single
 * "@", and the local part and the dot-separated domain labels are checked for length and for where
 * dots and hyphens sit. The first failed check returns false; only an address that passes every
 * step is accepted.
 */
#include "auth/email_address.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace pws {

namespace {

// The next code point of `text` from `at`, or nothing for malformed or overlong UTF-8 and surrogates.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at)
{
    // The lead byte's high bits give the sequence length and its low bits the first payload bits.
    // A continuation byte (10xxxxxx), or any byte from 0xF8 up, matches no branch and is refused.
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    char32_t point = 0;
    if (lead < 0x80)
        length = 1, point = lead;
    else if ((lead & 0xE0) == 0xC0)
        length = 2, point = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, point = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, point = lead & 0x07;
    else
        return std::nullopt;
    // A sequence cut off by the end of the text is malformed, and this check keeps the
    // continuation loop inside the view.
    if (at + static_cast<std::size_t>(length) > text.size())
        return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        point = (point << 6) | (next & 0x3F);
    }
    // The smallest value each length may encode. For example, C0 AF builds 0x2F, which is below
    // 0x80 for length 2, so that overlong spelling of "/" is refused.
    static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < shortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    // The position moves only on success, so the caller's loop steps over whole code points and
    // stops at the first bad one.
    at += static_cast<std::size_t>(length);
    return point;
}

// Controls, separators and the invisible formatting characters (Unicode classes Cc, Cf, Zs, Zl, Zp).
bool hiddenOrSpace(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range refused[] = {
        {0x0000, 0x0020}, {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
        {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x1680, 0x1680},
        {0x180E, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F},
        {0x3000, 0x3000}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    return std::any_of(std::begin(refused), std::end(refused),
                       [c](const Range& range) { return c >= range.first && c <= range.last; });
}

bool acceptableLabel(std::string_view label)
{
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-';
}

} // namespace

bool acceptableEmail(std::string_view address)
{
    if (address.empty() || address.size() > 254)
        return false;
    // nextCodePoint advances `at`. A failure returns before the unmoved position could make the
    // loop spin.
    for (std::size_t at = 0; at < address.size();) {
        const auto point = nextCodePoint(address, at);
        if (!point || hiddenOrSpace(*point))
            return false;
    }
    // Both no "@" and a second "@" are refused.
    const std::size_t sign = address.find('@');
    if (sign == std::string_view::npos || address.find('@', sign + 1) != std::string_view::npos)
        return false;
    const std::string_view local = address.substr(0, sign);
    std::string_view domain = address.substr(sign + 1);
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.'
        || local.find("..") != std::string_view::npos)
        return false;
    // "mail.example.org" splits into the labels "mail", "example" and "org", giving 3. "localhost"
    // gives 1 and fails the final check. "a..b" yields an empty label and fails at once.
    int labels = 0;
    while (true) {
        const std::size_t dot = domain.find('.');
        if (!acceptableLabel(domain.substr(0, dot)))
            return false;
        ++labels;
        if (dot == std::string_view::npos)
            break;
        domain.remove_prefix(dot + 1);
    }
    return labels >= 2;
}

} // namespace pws
