#include "core/common/json.h"

#include "core/common/errors.h"

#include <nlohmann/json.hpp>

namespace pw {

std::string compactJson(const Json& value)
{
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& e) {
        throw FormatError("Invalid JSON", e.what());
    }
}

Json parseJson(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw FormatError("Invalid JSON", e.what());
    }
}

Json jsonObject(const Json& value)
{
    if (!value.is_object())
        throw FormatError("Expected a JSON object");
    return value;
}

std::vector<Json> jsonRows(const Json& value)
{
    if (value.is_null())
        return {};
    if (!value.is_array())
        throw FormatError("Expected a JSON array");
    std::vector<Json> rows;
    rows.reserve(value.size());
    for (const auto& element : value)
        rows.push_back(jsonObject(element));
    return rows;
}

} // namespace pw
