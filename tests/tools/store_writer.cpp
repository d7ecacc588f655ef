// Writes to a local store until killed, printing a line after every completed operation:
// "q N" once change N is queued, "r N" once a snapshot of revision N replaced the outbox's changes 1..N.
#include "core/database/local_store.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    auto store = pw::test::runTask(pw::LocalStore::forAccount(QString::fromLocal8Bit(argv[1]), "0e7d2f4c-3b1a-4c5d-9e8f-7a6b5c4d3e2f"));
    std::vector<std::string> queued;
    for (int n = 1;; ++n) {
        pw::PendingChange change{"change-" + std::to_string(n), pw::Json::object(), std::nullopt};
        change.body["action"] = "item_update";
        change.body["data"] = {{"n", n}, {"padding", std::string(2000, 'x')}};
        pw::test::runTask(store->queue(change));
        queued.push_back(change.id);
        std::printf("q %d\n", n);
        std::fflush(stdout);
        if (n % 7 == 0) {
            pw::Json snapshot = {{"revision", n}, {"items", pw::Json::array()}};
            for (int i = 0; i < n; ++i)
                snapshot["items"].push_back({{"id", "item-" + std::to_string(i)}});
            pw::test::runTask(store->replace(pw::Snapshot::fromJson(snapshot), queued));
            queued.clear();
            std::printf("r %d\n", n);
            std::fflush(stdout);
        }
    }
}
