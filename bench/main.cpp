// The benchmark suite of the library. bench/run builds it in release mode,
// runs it with JSON output and prints each figure beside its floor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_data.h"
#include "benchmarks.h"

// Two child modes, picked by the first argument, return before the benchmark library is set up.
// Otherwise the library takes its flags, the data is made, its sizes and errors go into the
// report's context, and either the cold benchmarks or the warm groups are registered and run.
// Which of the two is decided once, from the environment, and the same choice is passed to the
// data making.
int main(int argc, char** argv) {
  // Tested before Initialize, since ReportUnrecognizedArguments would reject a flag the library
  // does not know and end the run with 1.
  if (argc > 1 && std::string(argv[1]) == "--convert-child") {
    return dai_bench::ConvertChild(argc, argv);
  }
  if (argc > 1 && std::string(argv[1]) == "--measure") return dai_bench::Measure(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The data is made before the first benchmark so that no timing includes it.
  const char* cold = std::getenv("DAI_BENCH_COLD");
  // Set but empty counts as not set; any other value, even 0, selects the cold run.
  const bool coldRun = cold != nullptr && *cold != '\0';
  dai_bench::MakeAll(coldRun);
  const dai_bench::BenchData& data = dai_bench::Data();
  benchmark::AddCustomContext("index_sections", std::to_string(data.sections));
  benchmark::AddCustomContext("index_frames_per_section", std::to_string(data.framesPerSection));
  benchmark::AddCustomContext("index_ani_bytes", std::to_string(data.index.aniBytes));
  benchmark::AddCustomContext("index_dai_bytes", std::to_string(data.index.daiBytes));
  benchmark::AddCustomContext("distinct_ani_bytes", std::to_string(data.distinct.aniBytes));
  benchmark::AddCustomContext("distinct_dai_bytes", std::to_string(data.distinct.daiBytes));
  // An error is recorded rather than ending the run, so benchmarks that do not need this member
  // can still give figures.
  if (!data.textError.empty()) benchmark::AddCustomContext("text_data_error", data.textError);
  if (!data.binaryError.empty()) {
    benchmark::AddCustomContext("binary_data_error", data.binaryError);
  }

  std::string scales;
  for (int scale : dai_bench::Scales())
    scales += (scales.empty() ? "" : ",") + std::to_string(scale);
  benchmark::AddCustomContext("scales", scales);
  std::string packs;
  for (int n : dai_bench::PackSizes()) packs += (packs.empty() ? "" : ",") + std::to_string(n);
  benchmark::AddCustomContext("pack_sizes", packs);
  if (coldRun) {
    dai_bench::RegisterColdBenchmarks();
  } else {
    dai_bench::RegisterLoadBenchmarks();
    dai_bench::RegisterConvertBenchmarks();
    dai_bench::RegisterPackBenchmarks();
    dai_bench::RegisterPrimitiveBenchmarks();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
