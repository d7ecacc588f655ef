/*
 * Escapes text for the log and writes it to stderr. `printable` keeps printable ASCII and
 * well-formed UTF-8 and writes every other byte as \xNN, with `utf8Length` deciding what counts as
 * well formed.
 */
#include "log/log_line.h"

#include <cstdio>

namespace pws {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t utf8Length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The allowed range of the second byte narrows per lead byte. It rejects overlong forms (E0
    // 80..9F, F0 80..8F), surrogates (ED A0..BF) and values above U+10FFFF (F4 90..BF).
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = lead == 0xC2 ? 0xA0 : 0x80; // U+0080..U+009F are control characters too
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is checked before the second byte is read, so a sequence cut off at the end of
    // the text returns 0.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

void write(std::string line)
{
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr); // one call: lines of two threads do not interleave
}

} // namespace

std::string printable(std::string_view text)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The backslash is escaped too, so every backslash in the output starts an escape. "a\b"
        // becomes "a\x5cb" and a newline becomes "\x0a".
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = c >= 0x80 ? utf8Length(text, i) : 0; length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        }
    }
    return out;
}

void logLine(std::string_view text) { write("pemberwick-server: " + printable(text)); }

void logRequest(std::string_view text) { write(printable(text)); }

} // namespace pws
