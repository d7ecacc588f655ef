/*
 * Builds the JSON of a realtime channel: the change bindings from changesOf, and the join payload
 * that RealtimeClient sends for the channel on every connection.
 */
#include "core/backend/realtime_channel.h"

namespace pw {

Json RealtimeChannel::changesOf(const QString& schema, const QString& table, const QString& filter)
{
    Json binding = Json::object();
    binding["event"] = "*";
    binding["schema"] = schema.toStdString();
    binding["table"] = table.toStdString();
    // An empty filter still goes out as "", not as a missing member.
    binding["filter"] = filter.toStdString();
    return Json::array({binding});
}

RealtimeChannel::RealtimeChannel(QString topic, Json postgresChanges, QObject* parent)
    : QObject(parent), topic_(std::move(topic)), postgresChanges_(std::move(postgresChanges))
{
}

// Broadcast and presence are turned off and the channel is public, so only the postgres_changes
// bindings matter. The token is taken per call, so each rejoin carries the token current at that
// moment.
Json RealtimeChannel::_joinPayload(const QByteArray& accessToken) const
{
    Json broadcast = Json::object();
    broadcast["ack"] = false;
    broadcast["self"] = false;
    Json presence = Json::object();
    presence["enabled"] = false;
    presence["key"] = "";
    Json config = Json::object();
    config["broadcast"] = std::move(broadcast);
    config["presence"] = std::move(presence);
    config["postgres_changes"] = postgresChanges_;
    config["private"] = false;
    Json payload = Json::object();
    payload["config"] = std::move(config);
    payload["access_token"] = accessToken.toStdString();
    return payload;
}

} // namespace pw
