/*
 * Wraps nlohmann JSON so that its failures surface as FormatError "Invalid JSON". Text is checked
 * for nesting depth before it is parsed. Helpers pull objects, rows and text members out of parsed
 * values.
 */
#include "core/common/json.h"

#include "core/common/errors.h"

#include <nlohmann/json.hpp>

namespace pw {

std::string compactJson(const Json& value)
{
    // dump throws with nlohmann's default error handler, for example on invalid UTF-8 inside a
    // string. That exception is rethrown as FormatError.
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& e) {
        throw FormatError("Invalid JSON", e.what());
    }
}

namespace {

// Values nested deeper than this are refused before parsing: copying or writing them recurses, and outside input
// must not be able to exhaust the stack. No document of the app comes near it.
constexpr int maxDepth = 128;

// Counts brackets in a flat loop, so the check itself cannot recurse. Brackets inside strings are
// skipped, and a backslash skips the next character so that \" does not end the string. Unbalanced
// closers only lower the count, and the parser rejects them afterwards. For example, 129 "[" in a
// row return true.
bool tooDeep(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

Json parseJson(std::string_view text)
{
    if (tooDeep(text))
        throw FormatError("Invalid JSON", "nested too deeply");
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

std::string_view textMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    // The view points into the object's own string; a missing key or a non-text member gives an
    // empty view.
    return found != object.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                        : std::string_view();
}

std::vector<Json> jsonRows(const Json& value)
{
    // Null gives no rows, any other non-array fails, and every element must be an object or the
    // whole call fails.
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
