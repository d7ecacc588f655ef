#include "core/database/local_store.h"
#include "support/run_task.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace pw;
using pw::test::runTask;

// A writer killed with SIGKILL at random moments: every operation it reported as done is there after reopening,
// and each replace is all-or-nothing (revision N holds N items and exactly the changes after N are queued).
TEST(LocalStoreDurability, AKilledWriterLosesNothingItReportedAndLeavesNothingHalfWritten)
{
    for (int round = 0; round < 6; ++round) {
        QTemporaryDir dir;
        QProcess writer;
        writer.start(QStringLiteral(PEMBERWICK_STORE_WRITER), {dir.path()});
        ASSERT_TRUE(writer.waitForStarted());
        // The kill falls at a random moment after the first reported write, however slowly the writer started.
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << "the writer did not get going";
        QByteArray output = writer.readAllStandardOutput();
        QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(0, 300)));
        writer.kill();
        writer.waitForFinished();
        output += writer.readAllStandardOutput();

        int lastQueued = 0;
        int lastReplaced = 0;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("q "))
                lastQueued = line.mid(2).toInt();
            else if (line.startsWith("r "))
                lastReplaced = line.mid(2).toInt();
        }
        ASSERT_GT(lastQueued, 0) << "the writer did not get going";

        auto store = runTask(LocalStore::forAccount(dir.path(), "0e7d2f4c-3b1a-4c5d-9e8f-7a6b5c4d3e2f"));
        const SnapshotRef snapshot = runTask(store->snapshot());
        const int revision = snapshot->empty() ? 0 : snapshot->revision().get<int>();
        EXPECT_GE(revision, lastReplaced);
        EXPECT_EQ(static_cast<int>(snapshot->items.size()), revision);
        const auto changes = runTask(store->changes());
        for (std::size_t i = 0; i < changes.size(); ++i)
            EXPECT_EQ(changes[i].id, "change-" + std::to_string(revision + 1 + static_cast<int>(i)));
        EXPECT_GE(revision + static_cast<int>(changes.size()), lastQueued);
        store->close();
    }
}
