#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pw {

// One value that binds a derivation, ciphertext or signature to its place: a text or an integer.
// Texts are views: a ContextValues list lives for one call only.
class ContextValue {
public:
    ContextValue(std::string_view text) : value_(text) {}
    ContextValue(const std::string& text) : value_(std::string_view(text)) {}
    ContextValue(const char* text) : value_(std::string_view(text)) {}
    ContextValue(std::int64_t number) : value_(number) {}
    ContextValue(int number) : value_(std::int64_t{number}) {}

    const std::variant<std::string_view, std::int64_t>& value() const noexcept { return value_; }

private:
    std::variant<std::string_view, std::int64_t> value_;
};

using ContextValues = std::vector<ContextValue>;

// The UTF-8 bytes of the compact JSON array ["Pemberwick", 1, label, values...].
std::string contextBytes(std::string_view label, const ContextValues& values);

} // namespace pw
