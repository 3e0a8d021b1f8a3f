// Registration of the benchmark groups, in the order they run. Each figure
// is registered right beside its floor, so both see the same machine state.
#ifndef DAI_BENCH_BENCHMARKS_H_
#define DAI_BENCH_BENCHMARKS_H_

#include <benchmark/benchmark.h>

#include <string>

namespace dai_bench {

void RegisterLoadBenchmarks();       // LoadAni, LoadInx, Locate, memory
void RegisterConvertBenchmarks();    // Ani2Dai, Dai2Ani, the encoders
void RegisterPrimitiveBenchmarks();  // NameHash, OpenMember

// Skips the benchmark with message unless it is empty; true when skipped.
inline bool SkipIf(benchmark::State& state, const std::string& message) {
  if (message.empty()) return false;
  state.SkipWithError(message.c_str());
  return true;
}

}  // namespace dai_bench

#endif  // DAI_BENCH_BENCHMARKS_H_
