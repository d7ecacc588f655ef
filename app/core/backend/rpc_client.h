#pragma once

#include "core/backend/backend_client.h"
#include "core/config/app_config.h"

class QNetworkAccessManager;

namespace pw {

class AuthClient;

// Remote procedures over HTTP: POST <base>/rest/v1/rpc/<name> with the named parameters, on behalf of the signed-in
// user. An access token the backend rejects (401) is refreshed once and the call sent once more. The time limit
// covers the whole call, refresh and second attempt included.
class RpcClient final : public BackendClient {
public:
    RpcClient(AppConfig config, QNetworkAccessManager& network, AuthClient& auth);

    QCoro::Task<Json> rpc(QString name, Json parameters, std::chrono::milliseconds timeLimit) override;

private:
    AppConfig config_;
    QNetworkAccessManager& network_;
    AuthClient& auth_;
};

} // namespace pw
