/*
 * Converts 32 bytes of entropy to a 24-word mnemonic and back. The first SHA-256 byte of the
 * entropy is appended as an 8-bit checksum, so the 33 bytes hold exactly 24 indices of 11 bits
 * each into the sorted English list.
 */
#include "core/security/bip39.h"

#include "core/common/errors.h"
#include "core/security/bip39_wordlist.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace pw::bip39 {

namespace {

constexpr std::size_t entropyBytes = 32;
constexpr std::size_t wordCount = 24; // (256 entropy bits + 8 checksum bits) / 11

[[noreturn]] void invalid() { throw FormatError("Expected 24 BIP39 words"); }

int indexOf(std::string_view word)
{
    // Binary search relies on the list being sorted; capitalised words do not match.
    const auto found = std::lower_bound(englishWords.begin(), englishWords.end(), word);
    if (found == englishWords.end() || *found != word)
        return -1;
    return static_cast<int>(found - englishWords.begin());
}

} // namespace

SecretBytes mnemonicFromEntropy(ByteView entropy)
{
    if (entropy.size() != entropyBytes)
        throw FormatError("Entropy size");
    SecretBytes bits(entropyBytes + 1);
    std::copy(entropy.begin(), entropy.end(), bits.data());
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(entropy.data(), entropy.size(), digest.data());
    bits.data()[entropyBytes] = digest[0];

    SecretBytes words(wordCount * 9); // the longest English word has 8 letters
    std::size_t length = 0;
    for (std::size_t w = 0; w < wordCount; ++w) {
        unsigned index = 0;
        for (std::size_t b = w * 11; b < w * 11 + 11; ++b)
            index = (index << 1) | ((bits.data()[b / 8] >> (7 - b % 8)) & 1u);
        if (w)
            words.data()[length++] = ' ';
        const std::string_view word = englishWords[index];
        std::copy(word.begin(), word.end(), words.data() + length);
        length += word.size();
    }
    words.shrink(length);
    return words;
}

SecretBytes entropyFromMnemonic(std::string_view words)
{
    SecretBytes bits(entropyBytes + 1);
    std::size_t count = 0;
    std::size_t start = 0;
    // Using <= also parses the part after a final blank, so a trailing blank, a double blank or
    // empty input yields an empty word, which is rejected.
    while (start <= words.size()) {
        const std::size_t end = std::min(words.find(' ', start), words.size());
        // Checked before writing, since a 25th word would start at bit 264, past the end of the
        // 33-byte buffer.
        if (count == wordCount)
            invalid();
        const int index = indexOf(words.substr(start, end - start));
        if (index < 0)
            invalid();
        for (int b = 0; b < 11; ++b) {
            const std::size_t bit = count * 11 + static_cast<std::size_t>(b);
            if ((index >> (10 - b)) & 1)
                bits.data()[bit / 8] = static_cast<std::uint8_t>(bits.data()[bit / 8] | (0x80u >> (bit % 8)));
        }
        ++count;
        start = end + 1;
    }
    if (count != wordCount)
        invalid();
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(bits.data(), entropyBytes, digest.data());
    if (digest[0] != bits.data()[entropyBytes])
        invalid();
    bits.shrink(entropyBytes);
    return bits;
}

} // namespace pw::bip39
