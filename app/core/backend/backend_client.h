#pragma once

#include "core/common/json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace pw {

// The one client of the backend. Remote procedures take named JSON parameters and answer a JSON value, or fail
// with BackendError (the procedure refused), NetworkError or TimeoutError.
class BackendClient {
public:
    virtual ~BackendClient() = default;
    virtual QCoro::Task<Json> rpc(QString name, Json parameters, std::chrono::milliseconds timeLimit) = 0;
};

} // namespace pw
