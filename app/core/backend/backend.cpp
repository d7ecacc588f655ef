/*
 * Builds the three backend clients over one network access manager and one session storage, then
 * ties them together so that any reply the service answers below 500 cuts short a realtime
 * reconnection that is still waiting out its delay. The clients are created in member order, each
 * taking references to members built before it.
 */
#include "core/backend/backend.h"

#include "core/backend/auth_client.h"
#include "core/backend/realtime_client.h"
#include "core/backend/rpc_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace pw {

// Members start in their declaration order in backend.h, not the order written here; auth needs
// the manager and the storage, rpc and realtime need auth, so reordering the members would hand
// out references to objects not yet built.
Backend::Backend(const AppConfig& config, SecureStore& secureStore, const Clock& clock, RealtimeTiming realtime)
    : network_(std::make_unique<QNetworkAccessManager>()), storage_(secureStore, config.sessionStorageKey()),
      auth_(std::make_unique<AuthClient>(config, *network_, storage_, clock)),
      rpc_(std::make_unique<RpcClient>(config, *network_, *auth_)),
      realtime_(std::make_unique<RealtimeClient>(config, *auth_, realtime))
{
    // The manager's finished fires for every reply, from auth and rpc alike; the realtime client
    // is the context, so the connection goes away with it.
    QObject::connect(network_.get(), &QNetworkAccessManager::finished, realtime_.get(),
                     [channels = realtime_.get()](QNetworkReply* reply) {
                         const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         // A reply without a status (refused connection, abort) or with 5xx shows
                         // nothing; a 401 from auth still proves the service is reachable.
                         // retryNow does nothing unless a reconnect is waiting.
                         if (status.isValid() && status.toInt() < 500)
                             channels->retryNow();
                     });
}

Backend::~Backend()
{
    // Replies go first, while the clients that wait for them still exist.
    network_.reset();
}

BackendClient& Backend::rpc() { return *rpc_; }

void Backend::abortRequests()
{
    // Replies are the access manager's children; an abort may resume code that deletes or starts others.
    QList<QPointer<QNetworkReply>> running;
    for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        running.append(reply);
    // A QPointer turns null if aborting an earlier reply deleted this one, so it is skipped rather
    // than touched.
    for (const QPointer<QNetworkReply>& reply : running) {
        if (reply && reply->isRunning())
            reply->abort();
    }
}

} // namespace pw
