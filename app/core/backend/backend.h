#pragma once

#include "core/backend/realtime_client.h"
#include "core/config/app_config.h"
#include "core/config/secure_session_storage.h"

#include <memory>

class QNetworkAccessManager;

namespace pw {

class AuthClient;
class BackendClient;
class Clock;
class RpcClient;
class SecureStore;

// The one backend client of the app: the auth service, the remote procedures and the realtime feed, sharing one
// network access manager and the session kept under the configuration's session storage key. Any request the service
// answers (short of a failure of the service itself) shows it is back: a realtime reconnection still waiting for its
// delay is made at once. Call `auth().initialize()` before anything else.
class Backend {
public:
    Backend(const AppConfig& config, SecureStore& secureStore, const Clock& clock, RealtimeTiming realtime = {});
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    AuthClient& auth() { return *auth_; }
    BackendClient& rpc();
    RealtimeClient& realtime() { return *realtime_; }
    SecureSessionStorage& sessionStorage() { return storage_; }

    // Ends every request in flight at once: each fails with NetworkError instead of waiting for its time limit.
    void abortRequests();

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    SecureSessionStorage storage_;
    std::unique_ptr<AuthClient> auth_;
    std::unique_ptr<RpcClient> rpc_;
    std::unique_ptr<RealtimeClient> realtime_;
};

} // namespace pw
