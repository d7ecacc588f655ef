#pragma once

#include "core/common/bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pw {


// Owns key material and overwrites it with zeros when replaced or destroyed. Move-only: copies are explicit.
class SecretBytes {
public:
    SecretBytes() noexcept = default;
    explicit SecretBytes(std::size_t size);
    static SecretBytes copyOf(ByteView bytes);
    static SecretBytes copyOf(std::string_view text);
    static SecretBytes random(std::size_t size);

    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    SecretBytes clone() const { return copyOf(view()); }
    void wipe() noexcept;
    // Keeps the first `size` bytes; the rest are wiped.
    void shrink(std::size_t size) noexcept;

    std::uint8_t* data() noexcept { return data_; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    ByteView view() const noexcept { return {data_, size_}; }
    std::span<std::uint8_t> span() noexcept { return {data_, size_}; }
    std::string_view text() const noexcept;

    // Constant time for equal sizes.
    bool operator==(const SecretBytes& other) const noexcept;

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace pw
