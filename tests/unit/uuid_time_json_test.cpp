/*
 * Checks the common helpers for ids, UTC timestamps and JSON. It covers generated UUIDs and the
 * validity rule, millisecond UTC text and its round trip, compact serialization, parse rejections,
 * a nesting limit of 128, the object and row helpers, and the bounded integer reader. Most tests
 * are tables: each case pairs an input with its expected result, and the failure message names the
 * input.
 */
#include "core/common/errors.h"
#include "core/common/json.h"
#include "core/common/json_integer.h"
#include "core/common/utc_time.h"
#include "core/common/uuid.h"

#include <nlohmann/json.hpp>

#include <QTimeZone>

#include <gtest/gtest.h>

#include <set>

using namespace pw;

TEST(Uuid, NewIdsAreCanonicalVersion4AndDistinct)
{
    // A hundred ids that all land in the set show there are no duplicates in this sample.
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = newUuid();
        EXPECT_TRUE(isValidUuid(id)) << id;
        // Index 14 is the first character of the third group in the 8-4-4-4-12 layout.
        EXPECT_EQ(id[14], '4');
        // The id must equal its lower-case form, so generated ids never contain capitals.
        EXPECT_EQ(id, QString::fromStdString(id).toLower().toStdString());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, ValidityRule)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Upper case and lower case are both accepted. Versions 9 and variants c and 7 fail, yet the
    // nil id and the all-f id pass. Missing hyphens, braces, a short group, a non-hex digit, a
    // wrong separator and empty text all fail.
    const Case cases[] = {
        {"00000000-0000-0000-0000-000000000000", true},
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", true},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", true},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", true},
        {"3F2504E0-4F89-11D3-BA0C-0305E82C3301", true},
        {"3f2504e0-4f89-81d3-8a0c-0305e82c3301", true},  // version 8
        {"3f2504e0-4f89-91d3-9a0c-0305e82c3301", false}, // version 9
        {"3f2504e0-4f89-41d3-ca0c-0305e82c3301", false}, // variant c
        {"3f2504e0-4f89-41d3-7a0c-0305e82c3301", false}, // variant 7
        {"3f2504e04f8941d39a0c0305e82c3301", false},
        {"{3f2504e0-4f89-41d3-9a0c-0305e82c330}", false},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c330g", false},
        {"3f2504e0_4f89-41d3-9a0c-0305e82c3301", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUuid(c.text), c.valid) << c.text;
}

TEST(UtcTime, WritesMillisecondsInUtcAndReadsItBack)
{
    // The zone is one hour ahead of UTC, so 05:06 local is written as 04:06Z, and 89 ms is padded
    // to .089.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone(3600));
    EXPECT_EQ(utcText(time), "2026-03-04T04:06:07.089Z");
    EXPECT_EQ(parseUtcText("2026-03-04T04:06:07.089Z"), time);
    EXPECT_FALSE(parseUtcText("yesterday"));
    EXPECT_FALSE(parseUtcText("2026-03-04T04:06:07")); // no zone: not a stored time
}

TEST(Json, CompactFormEscapesOnlyWhatItMust)
{
    Json array = Json::array({"Pemberwick", 1, "a/b\"c\\d\n\x01", "Grüße ✓", 2.5, -3});
    EXPECT_EQ(compactJson(array), "[\"Pemberwick\",1,\"a/b\\\"c\\\\d\\n\\u0001\",\"Grüße ✓\",2.5,-3]");
    Json object = Json::object();
    object["z"] = 1;
    object["a"] = 2;
    // Keys keep insertion order, z before a, rather than being sorted.
    EXPECT_EQ(compactJson(object), R"({"z":1,"a":2})");
}

TEST(Json, ParsingRefusesInvalidTextAndUtf8)
{
    // 2.0 stays a floating-point number and is not narrowed to an integer.
    EXPECT_EQ(parseJson(R"({"a":[1,2.0]})")["a"][1].is_number_float(), true);
    // Truncated input, a trailing comma, a bare 0xff byte and empty text all raise FormatError.
    for (std::string bad : {std::string("{"), std::string("[1,]"), std::string("\"\xff\""), std::string("")})
        EXPECT_THROW(parseJson(bad), FormatError);
}

TEST(Json, NestingBeyond128IsRefusedBeforeParsing)
{
    const auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); };
    EXPECT_NO_THROW(parseJson(nested(128)));
    EXPECT_THROW(parseJson(nested(129)), FormatError);
    // Even a depth of 200000 fails with FormatError instead of exhausting the stack.
    EXPECT_THROW(parseJson(nested(200000)), FormatError);
    EXPECT_NO_THROW(parseJson("[\"" + std::string(500, '[') + "\"]")); // brackets inside texts do not count
}

TEST(Json, ObjectAndRowsHelpers)
{
    EXPECT_THROW(jsonObject(Json::array()), FormatError);
    // A null value counts as no rows, while a non-array value or an array holding a non-object
    // fails.
    EXPECT_TRUE(jsonRows(Json()).empty());
    EXPECT_EQ(jsonRows(parseJson(R"([{"a":1},{"b":2}])")).size(), 2u);
    EXPECT_THROW(jsonRows(parseJson(R"([{"a":1},3])")), FormatError);
    EXPECT_THROW(jsonRows(parseJson(R"({"a":1})")), FormatError);
}

TEST(Json, IntegerInReadsOnlyWholeNumbersInRange)
{
    struct Case {
        const char* text;
        std::int64_t lo, hi;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"3600", 0, 7200, 3600},
        {"3600.0", 0, 7200, 3600},
        {"-5", -10, 10, -5},
        {"-5", 0, 10, std::nullopt},
        {"7201", 0, 7200, std::nullopt},
        {"1.5", 0, 10, std::nullopt},
        {"1e300", INT64_MIN, INT64_MAX, std::nullopt},
        {"-1e300", INT64_MIN, INT64_MAX, std::nullopt},
        {"9223372036854775808.0", INT64_MIN, INT64_MAX, std::nullopt}, // 2^63
        {"-9223372036854775808.0", INT64_MIN, INT64_MAX, INT64_MIN},
        {"9223372036854775807", INT64_MIN, INT64_MAX, INT64_MAX},
        {"9223372036854775807", 0, INT64_MAX - 1, std::nullopt},
        {"18446744073709551615", INT64_MIN, INT64_MAX, std::nullopt},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN},
        {"\"5\"", 0, 10, std::nullopt},
        {"true", 0, 10, std::nullopt},
        {"null", 0, 10, std::nullopt},
    };
    // Bounds are inclusive: INT64_MAX passes with hi INT64_MAX but fails with INT64_MAX - 1. Whole
    // floats such as 3600.0 pass, and strings, booleans, null and values outside int64 fail.
    for (const Case& c : cases)
        EXPECT_EQ(integerIn(parseJson(c.text), c.lo, c.hi), c.expected) << c.text << " in [" << c.lo << ", " << c.hi << "]";
}
