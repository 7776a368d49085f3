#pragma once
// Repetitions reported as min / median / max (beside Google Benchmark's mean and spread), so one
// slow run on a busy machine shows as such instead of moving an average.
//
//     BENCHMARK(Something)->Repetitions(5)->Apply(bench::minMedianMax);

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

inline void minMedianMax(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

}  // namespace bench
