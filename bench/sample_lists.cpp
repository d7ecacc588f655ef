/*
 * Tops the repository up to `lists` lists. Each list is created with sampleItemsPerList items, and
 * the code waits for each create to finish before starting the next.
 */
#include "sample_lists.h"

#include "core/sync/list_repository.h"
#include "support/run_task.h"

#include <string>
#include <vector>

namespace pw {

void fillSampleLists(ListRepository& repository, int lists)
{
    // Counting starts at the lists already held: with 3 present, the first one added is "List 3".
    // Nothing is added when the account already holds `lists` or more.
    for (auto l = static_cast<int>(repository.lists().size()); l < lists; ++l) {
        Json list = Json::object();
        list["name"] = "List " + std::to_string(l);
        std::vector<Json> entries;
        for (int i = 0; i < sampleItemsPerList; ++i) {
            Json entry = Json::object();
            entry["name"] = "Item " + std::to_string(i);
            // Items 0, 3, 6, … get a quantity equal to their index; the rest get null.
            entry["quantity"] = i % 3 == 0 ? Json(i) : Json(nullptr);
            entry["done"] = i % 4 == 0;
            entry["position"] = i;
            entries.push_back(std::move(entry));
        }
        test::runTask(repository.create(std::move(list), std::move(entries)));
    }
}

} // namespace pw
