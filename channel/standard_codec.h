#pragma once

#include "channel/method_result.h"

#include <QByteArray>
#include <QVariant>

// The standard method-call encoding. Values: null (an invalid QVariant or std::nullptr_t), bool, int, qlonglong,
// double, QString, QByteArray, QVariantList and QVariantMap, nested at most `maxNesting` levels.
// Decoding throws pw::FormatError on any malformed input; encoding throws it for a value it has no form for.
namespace pw::channel {

inline constexpr int maxNesting = 128;

QByteArray encodeValue(const QVariant& value);
QVariant decodeValue(const QByteArray& bytes);

QByteArray encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const QByteArray& bytes);

// A not-implemented result is the empty reply.
QByteArray encodeReply(const MethodResult& result);
MethodResult decodeReply(const QByteArray& bytes);

} // namespace pw::channel
