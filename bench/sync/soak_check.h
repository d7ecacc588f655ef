#pragma once

#include "soak_device.h"

#include <set>
#include <string>
#include <vector>

namespace pw::bench {

// What the end of the soak found for one account.
struct AccountCheck {
    int made = 0;
    int accepted = 0;
    int retried = 0;
    int discarded = 0;
    std::map<std::string, int> conflicts; // by refusal
    std::size_t lists = 0;
    std::size_t items = 0;
    std::vector<std::string> failures;
};

// Compares every device of an account with a fresh `reader` of it, and every change the devices made with the
// operations the server applied (`applied`): each is applied once or is a conflict on its device, never both.
AccountCheck checkAccount(std::vector<SoakDevice*> devices, Node& reader, const std::set<std::string>& applied);

} // namespace pw::bench
