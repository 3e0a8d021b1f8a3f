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
void RegisterPackBenchmarks();       // packs of many members, the manager
// The first loads in a fresh process (bench/run runs each alone).
void RegisterColdBenchmarks();

// The library call of a conversion, for a child process of the tool
// benchmarks: dai_bench --convert-child IN OUT to-binary|to-text.
int ConvertChild(int argc, char** argv);
// Runs a command and reports its wall time and peak resident memory into a
// file: dai_bench --measure REPORT COMMAND ARGS...
int Measure(int argc, char** argv);

// Skips the benchmark with message unless it is empty; true when skipped.
inline bool SkipIf(benchmark::State& state, const std::string& message) {
  if (message.empty()) return false;
  state.SkipWithError(message.c_str());
  return true;
}

}  // namespace dai_bench

#endif  // DAI_BENCH_BENCHMARKS_H_
