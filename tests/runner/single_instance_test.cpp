/*
 * Checks SingleInstance over a name made unique with a UUID. A handOver with nobody listening
 * fails. Once a second object listens, each handOver delivers the argument list unchanged through
 * the arrived signal, even when the list is empty.
 */
#include "single_instance.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningOne)
{
    const QString name = QStringLiteral("pemberwick-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SingleInstance later(name);
    // Nothing listens on the name yet, so handOver returns false.
    EXPECT_FALSE(later.handOver({ QStringLiteral("x") })) << "nobody runs yet: this start goes on by itself";

    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy arrived(&running, &SingleInstance::arrived);
    const QStringList links { QStringLiteral("app.pemberwick.pemberwick://auth-callback?code=äbc"),
        QStringLiteral("--flag") };
    EXPECT_TRUE(later.handOver(links));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() == 1; }));
    // The list arrives unchanged, including the non-ASCII character and the flag.
    EXPECT_EQ(arrived.at(0).at(0).toStringList(), links);

    // A start without arguments is handed over too (the running window comes forward).
    EXPECT_TRUE(later.handOver({}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() == 2; }));
    EXPECT_TRUE(arrived.at(1).at(0).toStringList().isEmpty());
}
