#pragma once

#include "channel/messenger.h"
#include "channel/method_result.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace pw::channel {

// Method calls in the standard encoding over one named channel of a messenger. The channel may outlive the
// messenger: calls then complete as not implemented.
class MethodChannel {
public:
    using CallHandler = std::function<QCoro::Task<MethodResult>(MethodCall call)>;

    MethodChannel(Messenger& messenger, QString name);
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const QString& name() const noexcept { return name_; }

    // An empty function removes the handler. A handler that throws answers with the error "error", whose message is
    // the failure's text for a pw::Error and null otherwise. A call that cannot be decoded gets the error "malformed".
    void setMethodCallHandler(CallHandler handler);

    // Completes with the reply: not implemented for the empty reply, the error "malformed" for one that cannot be
    // decoded. Throws pw::FormatError when `arguments` has no encoding.
    QCoro::Task<MethodResult> invokeMethod(QString method, QVariant arguments = {});

private:
    QPointer<Messenger> messenger_;
    QString name_;
    // Only a channel that set a handler removes it, so a calling channel on the same name can come and go.
    bool handling_ = false;
};

} // namespace pw::channel
