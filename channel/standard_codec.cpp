/*
 * Encodes QVariant values, method calls and replies into a tagged little-endian byte format and
 * decodes them back. Writer appends a one-byte type tag and then a body for each value, recursing
 * into lists and maps. Reader walks the bytes with a position and throws FormatError on anything
 * it cannot accept rather than returning partial data. Sizes use a variable-length prefix, doubles
 * and typed number lists are aligned from the message start, and maxNesting caps nesting on both
 * sides.
 */
#include "channel/standard_codec.h"

#include "core/common/errors.h"

#include <QStringDecoder>
#include <QtEndian>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace pw::channel {

namespace {

// Writer only emits null, true, false, int32, int64, float64, string, uint8List, list and map;
// Reader also accepts the four typed number lists.
enum class Type : std::uint8_t {
    null = 0,
    trueValue = 1,
    falseValue = 2,
    int32 = 3,
    int64 = 4,
    float64 = 6,
    string = 7,
    uint8List = 8,
    int32List = 9,
    int64List = 10,
    float64List = 11,
    list = 12,
    map = 13,
    float32List = 14,
};

// The first byte of a non-empty reply: 0 is followed by the value, 1 by an error's code, message
// and details.
constexpr std::uint8_t successEnvelope = 0;
constexpr std::uint8_t errorEnvelope = 1;

[[noreturn]] void malformed(const std::string& detail)
{
    throw FormatError("channel_message", detail);
}

// With maxNesting N, a value may sit inside N lists or maps, but opening the (N+1)th throws; the
// check runs before anything of that container is written or read.
void checkNesting(int level)
{
    if (level > maxNesting)
        malformed("nesting deeper than " + std::to_string(maxNesting) + " levels");
}

class Writer {
public:
    QByteArray take() { return std::move(out_); }

    void byte(std::uint8_t value) { out_.append(static_cast<char>(value)); }

    void type(Type value) { byte(static_cast<std::uint8_t>(value)); }

    // Map keys and method names go through here, so each carries its own string tag, not just a
    // bare body.
    void text(const QString& value)
    {
        type(Type::string);
        bytes(value.toUtf8());
    }

    // `level` counts the lists and maps around the value.
    void write(const QVariant& value, int level)
    {
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            type(Type::null);
            return;
        case QMetaType::Bool:
            type(value.toBool() ? Type::trueValue : Type::falseValue);
            return;
        case QMetaType::Int:
            type(Type::int32);
            // Only Int and LongLong are integers here; a QVariant holding uint, short or similar
            // reaches default and throws.
            number(static_cast<qint32>(value.toInt()));
            return;
        case QMetaType::LongLong:
            type(Type::int64);
            number(static_cast<qint64>(value.toLongLong()));
            return;
        case QMetaType::Double:
            type(Type::float64);
            // The padding comes after the tag: with 3 bytes already written, the tag lands at
            // offset 3 and 4 zero bytes follow, so the double starts at offset 8.
            align(8);
            // The double's bit pattern is written unchanged, so -0.0 decodes as -0.0.
            number(std::bit_cast<quint64>(value.toDouble()));
            return;
        case QMetaType::QString:
            text(value.toString());
            return;
        case QMetaType::QByteArray:
            type(Type::uint8List);
            // A QByteArray goes out as uint8List and decodes back as a QByteArray, not as a list.
            bytes(value.toByteArray());
            return;
        case QMetaType::QVariantList: {
            checkNesting(level + 1);
            const QVariantList items = value.toList();
            type(Type::list);
            // The count precedes the items; 300 items, for example, write 254 and then the two
            // bytes 0x2C 0x01.
            size(items.size());
            for (const QVariant& item : items)
                write(item, level + 1);
            return;
        }
        case QMetaType::QVariantMap: {
            checkNesting(level + 1);
            const QVariantMap entries = value.toMap();
            type(Type::map);
            size(entries.size());
            // QVariantMap iterates in key order, so equal maps encode to equal bytes.
            for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
                text(entry.key());
                write(entry.value(), level + 1);
            }
            return;
        }
        default:
            // Any other type, a QStringList or QDate for instance, fails the whole encoding.
            throw FormatError("channel_value", std::string("no encoding for ") + value.metaType().name());
        }
    }

private:
    template <typename T>
    void number(T value)
    {
        char little[sizeof(T)];
        qToLittleEndian(value, little);
        out_.append(little, static_cast<qsizetype>(sizeof(T)));
    }

    // 253 still fits in one byte, while 254 already takes three: the marker and a 16-bit count.
    void size(qsizetype value)
    {
        if (value < 254) {
            byte(static_cast<std::uint8_t>(value));
        } else if (value <= std::numeric_limits<quint16>::max()) {
            byte(254);
            number(static_cast<quint16>(value));
        } else if (value <= std::numeric_limits<quint32>::max()) {
            byte(255);
            number(static_cast<quint32>(value));
        } else {
            throw FormatError("channel_value", "more than 2^32 - 1 elements");
        }
    }

    void bytes(const QByteArray& value)
    {
        size(value.size());
        out_.append(value);
    }

    // Alignment counts from the start of the whole message, not of the value.
    void align(qsizetype unit)
    {
        while (out_.size() % unit != 0)
            out_.append('\0');
    }

    QByteArray out_;
};

class Reader {
public:
    // data_ points into the caller's array without copying it, so that array must stay alive while
    // decoding.
    explicit Reader(const QByteArray& bytes) : data_(bytes.constData()), end_(bytes.size()) {}

    bool atEnd() const noexcept { return position_ == end_; }

    void expectEnd() const
    {
        if (!atEnd())
            malformed("trailing bytes");
    }

    std::uint8_t byte() { return static_cast<std::uint8_t>(*take(1)); }

    // Looks at the tag without consuming it; on exhausted input it throws "truncated" instead of
    // answering false.
    bool nextIs(Type type) const
    {
        if (atEnd())
            malformed("truncated");
        return static_cast<std::uint8_t>(data_[position_]) == static_cast<std::uint8_t>(type);
    }

    QString text()
    {
        if (!nextIs(Type::string))
            malformed("expected a text");
        byte();
        return textBody();
    }

    // `level` counts the lists and maps around the value.
    QVariant read(int level)
    {
        // The tag is consumed first; a byte that matches no case, such as 5 or anything above 14,
        // leaves the switch and throws "unknown type".
        switch (static_cast<Type>(byte())) {
        case Type::null:
            return {};
        case Type::trueValue:
            return true;
        case Type::falseValue:
            return false;
        case Type::int32:
            return static_cast<int>(number<qint32>());
        case Type::int64:
            return static_cast<qlonglong>(number<qint64>());
        case Type::float64:
            align(8);
            return std::bit_cast<double>(number<quint64>());
        case Type::string:
            return textBody();
        case Type::uint8List: {
            const qsizetype count = size();
            // take checks the count against the bytes left before the copy, so an overlong count
            // throws rather than reading past the end.
            return QByteArray(take(count), count);
        }
        case Type::int32List:
            // Typed lists decode to plain QVariantLists of int, qlonglong or double, so
            // re-encoding them writes the generic list tag.
            return numbers<qint32>(4, [](qint32 item) { return QVariant(static_cast<int>(item)); });
        case Type::int64List:
            return numbers<qint64>(8, [](qint64 item) { return QVariant(static_cast<qlonglong>(item)); });
        case Type::float64List:
            return numbers<quint64>(8, [](quint64 item) { return QVariant(std::bit_cast<double>(item)); });
        case Type::float32List:
            return numbers<quint32>(
                4, [](quint32 item) { return QVariant(static_cast<double>(std::bit_cast<float>(item))); });
        case Type::list: {
            checkNesting(level + 1);
            const qsizetype count = size();
            // Every item takes at least one byte, so a forged count cannot reserve more than the input's size.
            if (count > remaining())
                malformed("truncated");
            QVariantList items;
            items.reserve(count);
            for (qsizetype index = 0; index < count; ++index)
                items.append(read(level + 1));
            return items;
        }
        case Type::map: {
            checkNesting(level + 1);
            const qsizetype count = size();
            // Each entry needs at least two bytes, a key tag and a value tag, so a count above
            // half of what is left cannot be met.
            if (count > remaining() / 2)
                malformed("truncated");
            QVariantMap entries;
            for (qsizetype index = 0; index < count; ++index) {
                if (!nextIs(Type::string))
                    malformed("map key is not a text");
                QString key = text();
                // A repeated key is refused rather than letting the later value win.
                if (entries.contains(key))
                    malformed("duplicate map key");
                entries.insert(std::move(key), read(level + 1));
            }
            return entries;
        }
        }
        malformed("unknown type");
    }

private:
    qsizetype remaining() const noexcept { return end_ - position_; }

    const char* take(qsizetype count)
    {
        if (count > remaining())
            malformed("truncated");
        const char* start = data_ + position_;
        position_ += count;
        return start;
    }

    template <typename T>
    T number()
    {
        return qFromLittleEndian<T>(take(static_cast<qsizetype>(sizeof(T))));
    }

    qsizetype size()
    {
        const std::uint8_t first = byte();
        if (first < 254)
            return first;
        // 254 reads a 16-bit count; past this point only 255 remains, which reads a 32-bit count.
        if (first == 254)
            return number<quint16>();
        return static_cast<qsizetype>(number<quint32>());
    }

    // At position 3 with unit 8, this takes (8 - 3) % 8 = 5 bytes; at position 8 it takes (8 - 0)
    // % 8 = 0.
    void align(qsizetype unit) { take((unit - position_ % unit) % unit); }

    QString textBody()
    {
        const qsizetype count = size();
        const char* start = take(count);
        // A leading U+FEFF belongs to the text; it is no byte order mark here.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder(QByteArrayView(start, count));
        // Invalid UTF-8 throws instead of being replaced, so a decoded text never differs silently
        // from what was sent.
        if (decoder.hasError())
            malformed("text is not UTF-8");
        return text;
    }

    template <typename T, typename Convert>
    QVariantList numbers(qsizetype width, Convert convert)
    {
        const qsizetype count = size();
        // The padding follows the count, and the check uses the bytes left after it: with 10 bytes
        // left and width 8, at most one item fits.
        align(width);
        if (count > remaining() / width)
            malformed("truncated");
        QVariantList items;
        items.reserve(count);
        for (qsizetype index = 0; index < count; ++index)
            items.append(convert(number<T>()));
        return items;
    }

    const char* data_;
    qsizetype end_;
    qsizetype position_ = 0;
};

} // namespace

QByteArray encodeValue(const QVariant& value)
{
    Writer writer;
    writer.write(value, 0);
    return writer.take();
}

QVariant decodeValue(const QByteArray& bytes)
{
    Reader reader(bytes);
    QVariant value = reader.read(0);
    // The value must use up every byte; anything after it throws "trailing bytes".
    reader.expectEnd();
    return value;
}

QByteArray encodeMethodCall(const MethodCall& call)
{
    Writer writer;
    // Even an empty method name takes two bytes: the tag and a zero size.
    writer.text(call.method);
    writer.write(call.arguments, 0);
    return writer.take();
}

MethodCall decodeMethodCall(const QByteArray& bytes)
{
    Reader reader(bytes);
    MethodCall call;
    call.method = reader.text();
    call.arguments = reader.read(0);
    reader.expectEnd();
    return call;
}

QByteArray encodeReply(const MethodResult& result)
{
    Writer writer;
    switch (result.kind()) {
    case MethodResult::Kind::notImplemented:
        // Not implemented is the empty array with no envelope, which decodeReply maps back.
        return {};
    case MethodResult::Kind::success:
        writer.byte(successEnvelope);
        writer.write(result.value(), 0);
        break;
    case MethodResult::Kind::error:
        writer.byte(errorEnvelope);
        writer.text(result.code());
        // The null tag in the message slot lets decodeReply tell a null message from a zero-length
        // text by peeking.
        if (result.message().isNull())
            writer.type(Type::null);
        else
            writer.text(result.message());
        writer.write(result.details(), 0);
        break;
    }
    return writer.take();
}

MethodResult decodeReply(const QByteArray& bytes)
{
    // Checked first because reader.byte would throw "truncated" on an empty array.
    if (bytes.isEmpty())
        return MethodResult::notImplemented();
    Reader reader(bytes);
    const std::uint8_t envelope = reader.byte();
    if (envelope == successEnvelope) {
        QVariant value = reader.read(0);
        reader.expectEnd();
        return MethodResult::success(std::move(value));
    }
    if (envelope != errorEnvelope)
        malformed("unknown reply envelope");
    QString code = reader.text();
    QString message;
    // The slot holds either the null tag or a text; anything else throws "expected a text".
    if (reader.nextIs(Type::null))
        reader.byte();
    else
        message = reader.text();
    // Details are always present, because encodeReply always writes them, as the null tag for an
    // empty QVariant.
    QVariant details = reader.read(0);
    reader.expectEnd();
    return MethodResult::error(std::move(code), std::move(message), std::move(details));
}

} // namespace pw::channel
