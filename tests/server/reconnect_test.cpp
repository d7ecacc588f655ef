#include "support/backend_client.h"

#include <QProcess>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using pws::test::BackendClient;

namespace {

void cluster(const QString& action)
{
    const QString dir = QString::fromStdString(BackendClient::fixtureDir()) + QStringLiteral("/postgres");
    QStringList arguments{action, dir};
    if (action == QLatin1String("start"))
        arguments << QStringLiteral(PEMBERWICK_TEST_PG_PORT);
    QProcess process;
    process.start(QStringLiteral(PEMBERWICK_SOURCE_DIR "/scripts/pg-cluster"), arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

} // namespace

// The database goes away and comes back: the server answers 503 meanwhile and serves again afterwards, on the
// same sessions.
TEST(ServerResilience, ALostDatabaseIsReconnected)
{
    BackendClient client;
    const pw::Json account = client.signedIn();
    const std::string device = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const pw::Json read = {{"p_device", device}, {"p_action", "read"}, {"p_data", pw::Json::object()}};
    ASSERT_EQ(client.post("/rest/v1/rpc/pw_vault", read, account["access_token"]).status, 200);

    cluster(QStringLiteral("stop"));
    const int during = client.post("/rest/v1/rpc/pw_vault", read, account["access_token"]).status;
    cluster(QStringLiteral("start"));
    EXPECT_EQ(during, 503);

    int after = 0;
    for (int attempt = 0; attempt < 20 && after != 200; ++attempt) {
        after = client.post("/rest/v1/rpc/pw_vault", read, account["access_token"]).status;
        if (after != 200)
            QThread::msleep(250);
    }
    EXPECT_EQ(after, 200);
}
