/*
 * Builds MethodResult values through three factories. Each kind fills only its own fields and
 * leaves the rest default-constructed, so a success's code and message are null QStrings and an
 * error's value is an invalid QVariant.
 */
#include "channel/method_result.h"

#include <utility>

namespace pw::channel {

MethodResult::MethodResult(Kind kind, QVariant value, QString code, QString message, QVariant details)
    : kind_(kind), value_(std::move(value)), code_(std::move(code)), message_(std::move(message)),
      details_(std::move(details))
{
}

MethodResult MethodResult::success(QVariant value)
{
    return MethodResult(Kind::success, std::move(value), {}, {}, {});
}

MethodResult MethodResult::error(QString code, QString message, QVariant details)
{
    return MethodResult(Kind::error, {}, std::move(code), std::move(message), std::move(details));
}

MethodResult MethodResult::notImplemented()
{
    return MethodResult(Kind::notImplemented, {}, {}, {}, {});
}

} // namespace pw::channel
