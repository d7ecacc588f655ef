/*
 * Pins the standard codec's byte format and what it refuses. Single values go through encodeValue
 * and decodeValue, a method name followed by its arguments through encodeMethodCall and
 * decodeMethodCall, and the result envelope through encodeReply and decodeReply. The cases fix
 * exact bytes, size prefixes and 8-byte alignment counted from the start of the whole message.
 * They also cover round trips that keep Qt types, typed lists read as plain lists, a nesting limit
 * of 128 levels, and a FormatError for each malformed input.
 */
#include "channel/standard_codec.h"
#include "core/common/errors.h"

#include <QDate>

#include <gtest/gtest.h>

#include <limits>

namespace pw::channel {
namespace {

// Example: levels 3 gives [[[]]] and levels 1 gives []; the loop wraps the empty list levels - 1
// times.
QVariantList nestedLists(int levels)
{
    QVariantList value;
    for (int level = 1; level < levels; ++level)
        value = QVariantList{QVariant(value)};
    return value;
}

// The same nesting as nestedLists(levels), written as raw bytes, so depths the encoder refuses can
// still be fed to the decoder.
QByteArray nestedListBytes(int levels)
{
    return QByteArray::fromHex("0c01").repeated(levels - 1) + QByteArray::fromHex("0c00");
}

struct FixedBytes {
    const char* name;
    QVariant value;
    QByteArray hex;
};

TEST(StandardCodec, valuesEncodeToTheirKnownBytes)
{
    // A tag byte comes first. Multi-byte numbers are little-endian: 0x0102030405060708 is written
    // as 08 07 … 01.
    const FixedBytes cases[] = {
        {"null", QVariant(), "00"},
        {"nullptr", QVariant::fromValue(nullptr), "00"},
        {"true", true, "01"},
        {"false", false, "02"},
        {"int32", -2, "03feffffff"},
        {"int64", qlonglong(0x0102030405060708), "040807060504030201"},
        {"double aligned to 8", 1.0, "06" "00000000000000" "000000000000f03f"},
        {"text as UTF-8", QString::fromUtf8("é"), "0702c3a9"},
        {"bytes", QByteArray::fromHex("0102"), "08020102"},
        {"list", QVariantList{1, QStringLiteral("a")}, "0c02" "0301000000" "070161"},
        {"map", QVariantMap{{QStringLiteral("a"), QVariant()}}, "0d01" "070161" "00"},
        {"double after an odd offset", QVariantList{true, 1.5}, "0c02" "01" "06" "00000000" "000000000000f83f"},
    };
    // Doubles start at a multiple of 8. Alone, the tag takes one byte, so seven zero bytes pad the
    // value to offset 8. In the list, the header takes two bytes, true one and the tag one, so
    // four zero bytes reach 8.
    for (const FixedBytes& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(encodeValue(entry.value).toHex(), entry.hex);
    }
}

// Sizes up to 253 take one byte, sizes up to 65535 take three, and larger ones take five; 253/254
// and 65535/65536 are the edges.
TEST(StandardCodec, sizesUseOneThreeOrFiveBytes)
{
    const struct {
        qsizetype size;
        QByteArray prefix;
    } cases[] = {
        {0, "0700"},
        {253, "07fd"},
        {254, "07fefe00"},
        {65535, "07feffff"},
        {65536, "07ff00000100"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.size);
        // Each 'x' is one UTF-8 byte, so the encoded length is the prefix plus the size.
        const QByteArray encoded = encodeValue(QString(entry.size, QLatin1Char('x')));
        // Hex uses two characters per byte, hence the halving.
        EXPECT_EQ(encoded.left(entry.prefix.size() / 2).toHex(), entry.prefix);
        EXPECT_EQ(encoded.size(), entry.prefix.size() / 2 + entry.size);
    }
}

TEST(StandardCodec, valuesSurviveARoundTripWithTheirTypes)
{
    // 300 items, so the list's count passes the 253 edge of the one-byte size form.
    QVariantList manyItems;
    for (int index = 0; index < 300; ++index)
        manyItems.append(index);
    const QVariantMap nested{
        {QStringLiteral("rows"),
         QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("a")}, {QStringLiteral("done"), true}},
                      QVariantMap{}}},
        {QStringLiteral("count"), 2},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("empty"), QVariantList{}},
        {QStringLiteral("nothing"), QVariant()},
    };
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        {"true", true},
        {"false", false},
        {"int32 limits", QVariantList{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}},
        {"int64 limits", QVariantList{std::numeric_limits<qlonglong>::min(), std::numeric_limits<qlonglong>::max()}},
        {"small int64 stays int64", qlonglong(7)},
        {"negative zero", -0.0},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"double after one byte", QVariantList{false, 3.25}},
        {"double after a text", QVariantList{QStringLiteral("abc"), -1e300}},
        {"doubles in a map", QVariantMap{{QStringLiteral("x"), 0.1}, {QStringLiteral("yy"), 2.5}}},
        {"empty text", QString()},
        {"text with all UTF-8 lengths", QString::fromUtf8("a\u00e9\u20ac\U0001F600")},
        {"text starting with a byte order mark", QString(QChar(0xFEFF)) + QStringLiteral("x")},
        {"text with a zero character", QString(QChar(0)) + QStringLiteral("z")},
        {"empty bytes", QByteArray()},
        {"253 bytes", QByteArray(253, '\x01')},
        {"254 bytes", QByteArray(254, '\x02')},
        {"65535 bytes", QByteArray(65535, '\x03')},
        {"65536 bytes", QByteArray(65536, '\x04')},
        {"list of 300", manyItems},
        {"nested maps and lists", nested},
        {"128 levels", nestedLists(128)},
    };
    // Notable cases: a small qlonglong must not shrink to int, a byte order mark and a zero
    // character stay in the text, and 128 levels is the deepest nesting accepted.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const QByteArray encoded = encodeValue(entry.value);
        const QVariant decoded = decodeValue(encoded);
        EXPECT_EQ(decoded.typeId(), entry.value.typeId());
        EXPECT_EQ(decoded, entry.value);
        // Equal bytes again also prove equal types and bits inside containers (int vs int64, -0.0 vs 0.0).
        EXPECT_EQ(encodeValue(decoded).toHex(), encoded.toHex());
    }
}

// The decoder also accepts compact typed lists and yields a plain QVariantList of int, qlonglong
// or double, with float32 widened to double. After the two-byte header, zero bytes pad the items
// to offset 4 for 32-bit items and to offset 8 for 64-bit ones. In the nested case the inner
// header already ends at offset 4, so no padding follows.
TEST(StandardCodec, typedListsDecodeToListsOfNumbers)
{
    const FixedBytes cases[] = {
        {"int32 list", QVariantList{1, -1}, "0902" "0000" "01000000" "ffffffff"},
        {"int64 list", QVariantList{qlonglong(2)}, "0a01" "000000000000" "0200000000000000"},
        {"float64 list", QVariantList{0.5}, "0b01" "000000000000" "000000000000e03f"},
        {"float32 list", QVariantList{1.5}, "0e01" "0000" "0000c03f"},
        {"aligned from the start of the message", QVariantList{QVariantList{5}}, "0c01" "0901" "05000000"},
    };
    for (const FixedBytes& entry : cases) {
        SCOPED_TRACE(entry.name);
        const QVariant decoded = decodeValue(QByteArray::fromHex(entry.hex));
        EXPECT_EQ(decoded, entry.value);
        // Re-encoding compares item types, which QVariant equality alone may let pass.
        EXPECT_EQ(encodeValue(decoded), encodeValue(entry.value)) << "item types differ";
    }
}

TEST(StandardCodec, malformedInputIsAFormatError)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated int32", QByteArray::fromHex("03010000")},
        {"truncated int64", QByteArray::fromHex("0401020304050607")},
        {"double without its padding", QByteArray::fromHex("060000")},
        {"truncated text", QByteArray::fromHex("070561")},
        {"truncated size", QByteArray::fromHex("07feff")},
        {"forged text size", QByteArray::fromHex("07ffffffffff61")},
        {"forged bytes size", QByteArray::fromHex("08feffff00")},
        {"forged list size", QByteArray::fromHex("0cffffffffff00")},
        {"forged map size", QByteArray::fromHex("0dffffffffff070161")},
        {"forged int32 list size", QByteArray::fromHex("09ffffffffff00000000")},
        {"forged float64 list size", QByteArray::fromHex("0bff000000200000000000000000000000")},
        {"unknown type 5", QByteArray::fromHex("05")},
        {"unknown type 15", QByteArray::fromHex("0f")},
        {"unknown type 255", QByteArray::fromHex("ff")},
        {"trailing bytes", QByteArray::fromHex("0100")},
        {"map key that is a number", QByteArray::fromHex("0d01" "0301000000" "00")},
        {"map key that is null", QByteArray::fromHex("0d01" "00" "00")},
        {"duplicate map key", QByteArray::fromHex("0d02" "07016100" "07016101")},
        {"map missing a value", QByteArray::fromHex("0d01" "070161")},
        {"invalid UTF-8", QByteArray::fromHex("0702c328")},
        {"cut UTF-8 sequence", QByteArray::fromHex("0701c3")},
        {"overlong UTF-8", QByteArray::fromHex("0702c080")},
        {"UTF-8 of a lone surrogate", QByteArray::fromHex("0703eda080")},
        {"129 levels", nestedListBytes(129)},
        {"100000 levels", nestedListBytes(100000)},
        {"129 levels of maps", QByteArray::fromHex("0d01070161").repeated(128) + QByteArray::fromHex("0d00")},
    };
    // Truncated data; sizes larger than the bytes that follow; unknown type tags; bytes left after
    // a complete value; map keys that are not text or repeat; invalid, cut, overlong or surrogate
    // UTF-8; and nesting past 128 levels, of lists or of maps. Each must throw FormatError.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_THROW(decodeValue(entry.bytes), FormatError);
    }
}

TEST(StandardCodec, valuesWithoutAnEncodingAreRefused)
{
    // QDate has no encoding, even deep inside a container, and 129 levels are refused on encode
    // just as on decode.
    EXPECT_THROW(encodeValue(QDate(2024, 1, 1)), FormatError);
    EXPECT_THROW(encodeValue(QVariantList{QVariantMap{{QStringLiteral("when"), QDate(2024, 1, 1)}}}), FormatError);
    EXPECT_THROW(encodeValue(nestedLists(129)), FormatError);
}

TEST(StandardCodec, methodCallIsTheNameThenTheArguments)
{
    // A double argument, so the alignment must count the name's bytes.
    const MethodCall call{QStringLiteral("m"), 2.0};
    const QByteArray encoded = encodeMethodCall(call);
    // The double is aligned within the whole message, after the name.
    EXPECT_EQ(encoded.toHex(), QByteArray("07016d" "06" "00000000" "0000000000000040"));
    const MethodCall decoded = decodeMethodCall(encoded);
    EXPECT_EQ(decoded.method, call.method);
    EXPECT_EQ(decoded.arguments, call.arguments);
    // A null argument decodes to an invalid QVariant.
    EXPECT_EQ(decodeMethodCall(QByteArray::fromHex("070178" "00")).arguments.typeId(), QMetaType::UnknownType);
}

TEST(StandardCodec, malformedMethodCallsAreFormatErrors)
{
    // Empty input, a number or null where the name belongs, a name with no arguments, and a value
    // left over after the arguments.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray::fromHex("0301000000" "00"),
        QByteArray::fromHex("00" "00"),
        QByteArray::fromHex("07016d"),
        QByteArray::fromHex("07016d" "00" "00"),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_THROW(decodeMethodCall(bytes), FormatError);
    }
}

TEST(StandardCodec, repliesKeepTheirKindAndParts)
{
    const QVariantMap details{{QStringLiteral("field"), QStringLiteral("name")}};
    // An empty message and an absent one are separate cases; the round trip must keep them apart.
    const MethodResult cases[] = {
        MethodResult::success(),
        MethodResult::success(QVariantList{1, QStringLiteral("two")}),
        MethodResult::error(QStringLiteral("bad")),
        MethodResult::error(QStringLiteral("bad"), QStringLiteral(""), QVariantList{}),
        MethodResult::error(QStringLiteral("bad"), QStringLiteral("Went wrong"), details),
        MethodResult::notImplemented(),
    };
    for (const MethodResult& result : cases) {
        const QByteArray encoded = encodeReply(result);
        SCOPED_TRACE(encoded.toHex().toStdString());
        const MethodResult decoded = decodeReply(encoded);
        EXPECT_EQ(decoded.kind(), result.kind());
        EXPECT_EQ(decoded.value(), result.value());
        EXPECT_EQ(decoded.code(), result.code());
        EXPECT_EQ(decoded.message(), result.message());
        EXPECT_EQ(decoded.message().isNull(), result.message().isNull());
        EXPECT_EQ(decoded.details(), result.details());
    }
}

TEST(StandardCodec, replyEnvelopesHaveTheirKnownBytes)
{
    // Success is a leading 00 and then the value. An error is 01, the code, then the message and
    // the details, each null when absent. notImplemented encodes as no bytes at all.
    EXPECT_EQ(encodeReply(MethodResult::success(1)).toHex(), QByteArray("00" "0301000000"));
    EXPECT_EQ(encodeReply(MethodResult::error(QStringLiteral("c"))).toHex(), QByteArray("01" "070163" "00" "00"));
    EXPECT_EQ(encodeReply(MethodResult::error(QStringLiteral("c"), QStringLiteral("m"), true)).toHex(),
              QByteArray("01" "070163" "07016d" "01"));
    EXPECT_TRUE(encodeReply(MethodResult::notImplemented()).isEmpty());
}

TEST(StandardCodec, malformedRepliesAreFormatErrors)
{
    // An unknown kind byte, success with no value or with an extra value, a code or message that
    // is not text, and an error with a part missing or a part too many.
    const QByteArray cases[] = {
        QByteArray::fromHex("02" "00"),
        QByteArray::fromHex("00"),
        QByteArray::fromHex("00" "00" "00"),
        QByteArray::fromHex("01" "0301000000" "00" "00"),
        QByteArray::fromHex("01" "070163" "0301000000" "00"),
        QByteArray::fromHex("01" "070163" "00"),
        QByteArray::fromHex("01" "070163" "00" "00" "00"),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_THROW(decodeReply(bytes), FormatError);
    }
}

} // namespace
} // namespace pw::channel
