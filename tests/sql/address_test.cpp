/*
 * Checks one table of addresses against both address checks: pws::acceptableEmail in C++ and
 * pw_internal.acceptable_email in SQL. Both must agree on every entry, so sign-up and lookup
 * accept the same set. The table covers internationalised addresses, invisible and
 * direction-changing characters, malformed local parts and domains, and length limits generated at
 * and one past each bound.
 */
#include "auth/email_address.h"
#include "support/backend.h"

#include <gtest/gtest.h>

using namespace pwtest;

namespace {

// Lower-cased addresses as both checks see them: the sign-up's (C++) and the lookup's (SQL).
struct Address {
    const char* text;
    bool acceptable;
};

const Address addresses[] = {
    {"ada@example.org", true},
    {"ada.lovelace+lists@mail.example.co.uk", true},
    {"o'brien_1@sub-domain.example", true},
    {"n\u00f6body@b\u00fccher.example", true}, // internationalised local part and domain
    {"\u674e\u96f7@\u4f8b\u5b50.\u6d4b\u8bd5", true},
    {"\u0440\u043e\u0437\u0430@\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444", true},
    {"ada@exam\u202eelpmaxe.org", false}, // right-to-left override: displays as another address
    {"ada@example.org\u202c", false},
    {"\u2066ada@example.org", false},
    {"ada\u200b@example.org", false}, // zero-width space
    {"ada\u00ad@example.org", false}, // soft hyphen
    {"ada@exa\ufeffmple.org", false},
    {"ada@example.org\u0007", false},
    {"ada\u0085@example.org", false},
    {"ada\u00a0@example.org", false},
    {"ada lovelace@example.org", false},
    {"ada@example.org\n", false},
    {"ada\t@example.org", false},
    {"ada@example\u2028.org", false},
    {"ada@\U000e0041example.org", false}, // tag character
    {"", false},
    {"@example.org", false},
    {"ada@", false},
    {"ada", false},
    {"ada@localhost", false},
    {"a@b@example.org", false},
    {".ada@example.org", false},
    {"ada.@example.org", false},
    {"a..da@example.org", false},
    {"ada@example..org", false},
    {"ada@.example.org", false},
    {"ada@example.org.", false},
    {"ada@-example.org", false},
    {"ada@example-.org", false},
};

std::string longLocalPart(std::size_t size) { return std::string(size, 'a') + "@example.org"; }
std::string longLabel(std::size_t size) { return "ada@" + std::string(size, 'b') + ".example"; }
// "ada@" and a domain of ten-byte labels: `size` bytes in all.
std::string longAddress(std::size_t size)
{
    // "ada@" and "example.org" take 15 bytes, so the labels fill the rest. A dot at every tenth
    // position makes nine-byte labels. For size 254, the labels are 239 bytes with dots at 9, 19
    // and onward to 229.
    std::string labels(size - 15, 'a');
    for (std::size_t i = 9; i < labels.size(); i += 10)
        labels[i] = '.';
    // Forces a letter before the final dot, so the last generated label is never empty even when
    // the dot pattern would put a dot there.
    labels[labels.size() - 2] = 'a';
    labels.back() = '.';
    return "ada@" + labels + "example.org";
}

std::vector<Address> table()
{
    // Pairs at and one past each limit: a 64/65-byte local part, a 63/64-byte label and a
    // 254/255-byte address. The even index of each pair is the acceptable one. The strings are
    // static because the table keeps only their c_str pointers.
    static const std::string lengths[] = {longLocalPart(64), longLocalPart(65), longLabel(63), longLabel(64),
                                          longAddress(254), longAddress(255)};
    std::vector<Address> all(std::begin(addresses), std::end(addresses));
    for (std::size_t i = 0; i < std::size(lengths); ++i)
        all.push_back({lengths[i].c_str(), i % 2 == 0});
    return all;
}

} // namespace

TEST(Addresses, SignUpRefusesUnmailableAndDisguisedAddresses)
{
    for (const Address& address : table())
        EXPECT_EQ(pws::acceptableEmail(address.text), address.acceptable) << address.text;
}

TEST(Addresses, TheLookupJudgesAddressesAsTheSignUpDoes)
{
    Backend backend;
    // The boolean is cast to text so it compares with the strings "true" and "false".
    for (const Address& address : table())
        EXPECT_EQ(backend.db().value("select pw_internal.acceptable_email($1)::text", {std::string(address.text)}),
                  address.acceptable ? "true" : "false")
            << address.text;
}
