#pragma once

#include <QString>
#include <QVariant>

namespace pw::channel {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// The answer to one method call: a value, an error, or "not implemented" (the empty reply).
class MethodResult {
public:
    enum class Kind { success, error, notImplemented };

    static MethodResult success(QVariant value = {});
    // A null `message` travels as null, an empty one as an empty text.
    static MethodResult error(QString code, QString message = {}, QVariant details = {});
    static MethodResult notImplemented();

    Kind kind() const noexcept { return kind_; }
    // The value of a success.
    const QVariant& value() const noexcept { return value_; }
    // The parts of an error.
    const QString& code() const noexcept { return code_; }
    const QString& message() const noexcept { return message_; }
    const QVariant& details() const noexcept { return details_; }

private:
    MethodResult(Kind kind, QVariant value, QString code, QString message, QVariant details);

    Kind kind_;
    QVariant value_;
    QString code_;
    QString message_;
    QVariant details_;
};

} // namespace pw::channel
