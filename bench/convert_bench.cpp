// The conversions and the encoders.
//
//   Ani2Dai/<input>, Dai2Ani/<input>   the conversion of the plain files
//   .../floor:read_write               a block read of the input file and a
//                                      block write of the output's bytes
//   EncodeFramePath/<n>                n frame paths with n distinct strings
//                                      encoded into a fresh conversion index
//                                      (hash-indexed tables, as WriteDai
//                                      builds them); time per frame is the
//                                      figure divided by n
//
// Inputs: "index" is the 5,000-section index, "distinct" the conversion
// input with 100,000 distinct directories and stems (bench_data.h).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "benchmarks.h"
#include "dai/IDai.h"
#include "index/name_codec.h"
#include "index/tables.h"

namespace dai_bench {
namespace {

enum class Direction { kAni2Dai, kDai2Ani };

const IndexFiles& Input(int which) { return which == 0 ? Data().index : Data().distinct; }

void BM_Convert(benchmark::State& state, Direction direction, int which) {
  if (SkipIf(state, Data().binaryError)) return;
  const IndexFiles& files = Input(which);
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  if (!manager) {
    state.SkipWithError("IDai::CreateNew failed");
    return;
  }
  const bool toBinary = direction == Direction::kAni2Dai;
  // The output keeps the input's stem: a binary file's frame counts are
  // keyed by it.
  const std::string in = toBinary ? files.aniPath : files.daiPath;
  const std::string out = files.outDir + (toBinary ? "/bench.dai" : "/bench.ani");
  unsigned long failed = 0;
  unsigned long errorLine = 0;
  for (auto _ : state) {
    const unsigned long code = toBinary ? manager->Ani2Dai(in.c_str(), out.c_str(), errorLine)
                                        : manager->Dai2Ani(in.c_str(), out.c_str(), errorLine);
    if (code != 0) failed = code;
  }
  if (failed != 0) {
    state.SkipWithError(("conversion of " + in + " returned " + std::to_string(failed)).c_str());
    return;
  }
  const std::uint64_t inBytes = toBinary ? files.aniBytes : files.daiBytes;
  state.counters["in_bytes"] = static_cast<double>(inBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inBytes));
}

// The floor of a conversion: read the input whole and write the output's
// bytes (the other form of the same index) to a new file.
void BM_ReadWriteFloor(benchmark::State& state, Direction direction, int which) {
  if (SkipIf(state, Data().binaryError)) return;
  const IndexFiles& files = Input(which);
  const bool toBinary = direction == Direction::kAni2Dai;
  const std::string in = toBinary ? files.aniPath : files.daiPath;
  const std::vector<char> output = ReadWholeFile(toBinary ? files.daiPath : files.aniPath);
  const std::string out = files.outDir + "/floor.out";
  std::vector<char> buffer(toBinary ? files.aniBytes : files.daiBytes);
  bool ok = true;
  for (auto _ : state) {
    std::FILE* source = std::fopen(in.c_str(), "rb");
    if (source == nullptr) {
      ok = false;
      break;
    }
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), source));
    std::fclose(source);
    std::FILE* target = std::fopen(out.c_str(), "wb");
    if (target == nullptr) {
      ok = false;
      break;
    }
    std::fwrite(output.data(), 1, output.size(), target);
    std::fclose(target);
  }
  if (!ok) state.SkipWithError(("cannot read " + in + " or write " + out).c_str());
}

void BM_Encode(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  std::vector<std::string> paths;
  paths.reserve(frames);
  for (int i = 0; i < frames; ++i) paths.push_back(DistinctFramePath(i));
  unsigned long failed = 0;
  std::size_t strings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto compact = std::make_unique<dai::CompactIndex>();
    compact->directories.EnableIndex();
    compact->extensions.EnableIndex();
    compact->stems.EnableIndex();
    state.ResumeTiming();
    dai::FrameRef ref = {};
    for (const std::string& path : paths) {
      const unsigned long code = dai::EncodeFramePath(compact.get(), path.c_str(), &ref);
      if (code != 0) failed = code;
    }
    benchmark::DoNotOptimize(ref);
    state.PauseTiming();
    strings = compact->directories.Count() + compact->stems.Count();
    compact.reset();
    state.ResumeTiming();
  }
  if (failed != 0) {
    state.SkipWithError(("EncodeFramePath returned " + std::to_string(failed)).c_str());
    return;
  }
  state.counters["frames"] = frames;
  state.counters["distinct_strings"] = static_cast<double>(strings);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
}

void RegisterConversion(const char* name, Direction direction) {
  const char* inputs[] = {"index", "distinct"};
  for (int which = 0; which < 2; ++which) {
    const std::string base = std::string(name) + "/" + inputs[which];
    benchmark::RegisterBenchmark(base.c_str(), BM_Convert, direction, which)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((base + "/floor:read_write").c_str(), BM_ReadWriteFloor, direction,
                                 which)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace

void RegisterConvertBenchmarks() {
  RegisterConversion("Ani2Dai", Direction::kAni2Dai);
  RegisterConversion("Dai2Ani", Direction::kDai2Ani);
  benchmark::RegisterBenchmark("EncodeFramePath", BM_Encode)
      ->Arg(10000)
      ->Arg(100000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace dai_bench
