#include "sample_lists.h"

#include "core/sync/list_repository.h"
#include "support/run_task.h"

#include <QElapsedTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace pw {

void fillSampleLists(ListRepository& repository)
{
    for (int l = 0; l < sampleListCount; ++l) {
        Json list = Json::object();
        list["name"] = "List " + std::to_string(l);
        std::vector<Json> entries;
        for (int i = 0; i < sampleItemsPerList; ++i) {
            Json entry = Json::object();
            entry["name"] = "Item " + std::to_string(i);
            entry["quantity"] = i % 3 == 0 ? Json(i) : Json(nullptr);
            entry["done"] = i % 4 == 0;
            entry["position"] = i;
            entries.push_back(std::move(entry));
        }
        test::runTask(repository.create(std::move(list), std::move(entries)));
    }
}

double medianMs(int rounds, const std::function<void(int)>& step, const std::function<void()>& prepare)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        step(round);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace pw
