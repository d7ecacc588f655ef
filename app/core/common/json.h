#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace pw {

// Member order is part of several formats, so every JSON value of the data model keeps insertion order.
using Json = nlohmann::ordered_json;

// The compact form: no white space; only the quotation mark, the reverse solidus and control characters escaped;
// non-ASCII as itself; whole numbers as integers.
std::string compactJson(const Json& value);

// Strict JSON with UTF-8 validation, nested at most 128 deep. Fails with FormatError "Invalid JSON".
Json parseJson(std::string_view text);

// A copy of `value` as an object; fails with FormatError "Expected a JSON object" for anything else.
Json jsonObject(const Json& value);

// The text of a member, or an empty view when it is missing or not a text. The view lives as long as the object.
std::string_view textMember(const Json& object, const char* key);

// The elements of an array as objects; null yields an empty list.
std::vector<Json> jsonRows(const Json& value);

} // namespace pw
