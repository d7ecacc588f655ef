#include "core/sync/request_size.h"

#include "core/common/errors.h"

#include <nlohmann/json.hpp>

namespace pw {

namespace {

// Room for the request's own members and the stored form's extra spaces.
constexpr std::size_t requestOverhead = 4096;
constexpr std::size_t partBytes = maxRequestBytes - 64 * 1024;

bool isEnvelope(const Json& value)
{
    return value.is_object() && value.contains("c") && value.contains("n") && value.contains("t");
}

// The backend measures an envelope in its stored text form, which adds a space after every colon and comma.
std::size_t storedBytes(const Json& envelope) { return compactJson(envelope).size() + 2 * envelope.size(); }

bool envelopesFit(const Json& value)
{
    if (isEnvelope(value))
        return storedBytes(value) <= maxEnvelopeBytes;
    if (value.is_structured()) {
        for (const auto& member : value) {
            if (!envelopesFit(member))
                return false;
        }
    }
    return true;
}

} // namespace

bool fitsOneRequest(const Json& parameters)
{
    return compactJson(parameters).size() + requestOverhead <= maxRequestBytes;
}

void requireSendable(const Json& parameters)
{
    if (!envelopesFit(parameters) || !fitsOneRequest(parameters))
        throw StateError("too_large", "the change exceeds what one request may carry");
}

std::vector<Json> inParts(const Json& elements)
{
    std::vector<Json> parts;
    Json part = Json::array();
    std::size_t size = 0;
    for (const auto& element : elements) {
        const std::size_t bytes = compactJson(element).size() + 1;
        if (!part.empty() && size + bytes > partBytes) {
            parts.push_back(std::move(part));
            part = Json::array();
            size = 0;
        }
        part.push_back(element);
        size += bytes;
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

} // namespace pw
