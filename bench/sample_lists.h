#pragma once

#include <functional>

namespace pw {

class ListRepository;

// The median of `rounds` runs of `step` (given the round's number) in milliseconds; `prepare` runs before each,
// outside the measurement.
double medianMs(int rounds, const std::function<void(int)>& step, const std::function<void()>& prepare = {});

// The benchmarks' account: 200 lists of 50 items each, some with quantities, every fourth item done.
constexpr int sampleListCount = 200;
constexpr int sampleItemsPerList = 50;
void fillSampleLists(ListRepository& repository);

} // namespace pw
