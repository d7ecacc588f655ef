#pragma once

namespace pw {

class ListRepository;

// The benchmarks' account: 200 lists of 50 items each, some with quantities, every fourth item done. `lists`: how
// many the account holds afterwards; the lists it holds already count.
constexpr int sampleListCount = 200;
constexpr int sampleItemsPerList = 50;
void fillSampleLists(ListRepository& repository, int lists = sampleListCount);

} // namespace pw
