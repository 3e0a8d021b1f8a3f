// The small operations every load and look-up makes.
//
//   NameHash/<n>                 the hash of an n-character name
//   OpenMember/cached            a member the cache already holds
//   OpenMember/floor:seek        the one positioning of the data stream that
//                                such an open has to make
#include <string>

#include "bench_data.h"
#include "benchmarks.h"
#include "index/name_hash.h"
#include "pack/pack_cache.h"
#include "platform/file.h"

namespace dai_bench {
namespace {

void BM_NameHash(benchmark::State& state) {
  const std::string name = MixedName(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const char* text = name.c_str();
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(dai::NameHash(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * name.size()));
}

// The text member, opened once on a fresh cache. Null (benchmark skipped)
// when the pack is missing.
dai::File* OpenCached(benchmark::State& state) {
  const BenchData& data = Data();
  if (SkipIf(state, data.textError)) return nullptr;
  dai::testing::ResetPackCache();
  std::uint32_t size = 0;
  dai::File* stream =
      dai::OpenMember(data.pack.aniMember.c_str(), data.pack.packName.c_str(), &size);
  if (stream == nullptr) state.SkipWithError("OpenMember failed on a fresh cache");
  return stream;
}

void BM_OpenMemberCached(benchmark::State& state) {
  if (OpenCached(state) == nullptr) return;
  const char* member = Data().pack.aniMember.c_str();
  const char* pack = Data().pack.packName.c_str();
  std::uint32_t size = 0;
  bool failed = false;
  for (auto _ : state) {
    dai::File* stream = dai::OpenMember(member, pack, &size);
    if (stream == nullptr) failed = true;
    benchmark::DoNotOptimize(stream);
  }
  if (failed) state.SkipWithError("OpenMember of a cached member failed");
}

void BM_SeekFloor(benchmark::State& state) {
  dai::File* stream = OpenCached(state);
  if (stream == nullptr) return;
  const std::int64_t offset = Data().pack.aniMemberOffset;
  for (auto _ : state) benchmark::DoNotOptimize(stream->Seek(offset));
}

}  // namespace

void RegisterPrimitiveBenchmarks() {
  benchmark::RegisterBenchmark("NameHash", BM_NameHash)->Arg(8)->Arg(32)->Arg(255);
  benchmark::RegisterBenchmark("OpenMember/cached", BM_OpenMemberCached);
  benchmark::RegisterBenchmark("OpenMember/cached/floor:seek", BM_SeekFloor);
}

}  // namespace dai_bench
