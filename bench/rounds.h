#pragma once

#include <functional>

namespace pw::bench {

// Registers `rounds` runs of `step` (given the round's number) with Google Benchmark, one run per repetition: what
// is measured is one operation (a keystroke, a check, a repaint), and bench/report.py prints the median of them in
// milliseconds. `prepare` (given the round's number) runs before each, outside the measurement.
void addRounds(const char* name, int rounds, std::function<void(int)> step, std::function<void(int)> prepare = {});

// Runs the registered benchmarks with the command line's options; the exit code.
int runRounds(int argc, char** argv);

} // namespace pw::bench
