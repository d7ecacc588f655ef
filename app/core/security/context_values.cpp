/*
 * Encodes the label and each context value, after two fixed leading entries, as one compact JSON
 * array text.
 */
#include "core/security/context_values.h"

#include "core/common/json.h"

#include <nlohmann/json.hpp>

namespace pw {

std::string contextBytes(std::string_view label, const ContextValues& values)
{
    Json array = Json::array({"Pemberwick", 1, label});
    for (const auto& value : values)
        std::visit([&array](const auto& v) { array.push_back(v); }, value.value());
    return compactJson(array);
}

} // namespace pw
