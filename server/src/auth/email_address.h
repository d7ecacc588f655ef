#pragma once

#include <string_view>

namespace pws {

// Whether a lower-cased address is one we write mail to and show to other people: one "@", a local part of at most
// 64 bytes, a dotted domain of labels 1-63 bytes long that neither start nor end with "-", valid UTF-8, and no
// spaces, control or invisible formatting characters (a right-to-left override would make it display as another
// address in a member list).
bool acceptableEmail(std::string_view address);

} // namespace pws
