/*
 * Owns a heap buffer of secret bytes that starts zero-filled and is overwritten with
 * sodium_memzero before every release, whether by wipe, move assignment or destruction. Moves hand
 * over the pointer and leave the source empty. shrink lowers size_ in place, so the dropped tail
 * stays in the allocation but is zeroed.
 */
#include "core/security/secret_bytes.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace pw {

SecretBytes::SecretBytes(std::size_t size) : data_(size ? new std::uint8_t[size]() : nullptr), size_(size) {}

SecretBytes SecretBytes::copyOf(ByteView bytes)
{
    SecretBytes out(bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.data_);
    return out;
}

SecretBytes SecretBytes::copyOf(std::string_view text)
{
    return copyOf(asBytes(text));
}

SecretBytes SecretBytes::random(std::size_t size)
{
    // sodium_init returns 1 when it has already run, so only a negative result means failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    SecretBytes out(size);
    randombytes_buf(out.data_, size);
    return out;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    // Without the self-check, wipe would free the buffer that is about to be taken over.
    if (this != &other) {
        wipe();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecretBytes::~SecretBytes() { wipe(); }

void SecretBytes::wipe() noexcept
{
    if (data_) {
        sodium_memzero(data_, size_);
        delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
}

void SecretBytes::shrink(std::size_t size) noexcept
{
    // The tail is zeroed here because wipe later clears only size_ bytes before freeing the whole
    // allocation.
    if (size < size_) {
        sodium_memzero(data_ + size, size_ - size);
        size_ = size;
    }
}

std::string_view SecretBytes::text() const noexcept
{
    return asText(view());
}

bool SecretBytes::operator==(const SecretBytes& other) const noexcept
{
    // A zero size skips sodium_memcmp, which would otherwise get null pointers.
    return size_ == other.size_ && (size_ == 0 || sodium_memcmp(data_, other.data_, size_) == 0);
}

} // namespace pw
