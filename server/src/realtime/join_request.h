#pragma once

#include "core/common/json.h"

#include <string>
#include <variant>

namespace pws {

// What a phx_join asks for. Every member is read with a type check before anything else looks at it.
struct JoinRequest {
    std::string accessToken; // empty when missing or not a text
    std::string filter;      // "user_id=eq.<id>"; checked against the caller later
    pw::Json subscription;   // the one postgres_changes entry, answered back with its id
};

// The request, or the reason to refuse it.
std::variant<JoinRequest, std::string> readJoin(const std::string& topic, const pw::Json& payload);

} // namespace pws
