/*
 * Compares public-key objects and checks a person's reported keys against the user's trust
 * records.
 */
#include "core/sync/known_people.h"

namespace pw {

bool sameKeys(const Json& a, const Json& b)
{
    if (!a.is_object() || !b.is_object())
        return false;
    for (const char* name : {"exchange", "signing"}) {
        const auto x = a.find(name);
        const auto y = b.find(name);
        // A key that is missing or not a string on the first side, or that differs from the second
        // side, makes the objects unequal.
        if (x == a.end() || y == b.end() || !x->is_string() || *x != *y)
            return false;
    }
    return true;
}

Verification verificationOf(const TrustedKeys& trusted, const std::string& userId, const Json& keys)
{
    const auto found = trusted.find(userId);
    if (found == trusted.end())
        return Verification::needed;
    return sameKeys(found->second, keys) ? Verification::done : Verification::keysChanged;
}

} // namespace pw
