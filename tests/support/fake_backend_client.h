#pragma once

#include "core/backend/backend_client.h"
#include "core/common/errors.h"

#include <functional>
#include <vector>

namespace pw::test {

// Records every call; answers with `answer`, which fails like a network without connection unless a test sets it.
class FakeBackendClient : public BackendClient {
public:
    struct Call {
        QString name;
        Json parameters;
    };
    std::vector<Call> calls;
    std::function<Json(const Call&)> answer = [](const Call&) -> Json { throw NetworkError("offline"); };

    QCoro::Task<Json> rpc(QString name, Json parameters, std::chrono::milliseconds) override
    {
        calls.push_back({name, parameters});
        co_return answer(calls.back());
    }
};

} // namespace pw::test
