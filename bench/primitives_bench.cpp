// The small operations every load and look-up makes.
//
//   NameHash/<n>                 the hash of an n-character name (one of 1,024
//                                distinct names in turn: a host hashes
//                                different names, and one name hashed over
//                                and over would let the processor learn the
//                                branches of that one name)
//   NameHashesOfSlots/sections   the batch hash a binary load makes of its
//                                entries' names: the 5,000 section names of
//                                the data, laid out in slots; time per name
//                                is the figure divided by 5,000
//   OpenMember/cached            a member the cache already holds
//   OpenMember/floor:seek        the one positioning of the data stream that
//                                such an open has to make
#include <string>
#include <vector>

#include "bench_data.h"
#include "benchmarks.h"
#include "hash/name_hash.h"
#include "pack/pack_cache.h"
#include "platform/file.h"

namespace dai_bench {
namespace {

void BM_NameHash(benchmark::State& state) {
  const std::string base = MixedName(static_cast<int>(state.range(0)));
  std::vector<std::string> names(1024, base);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Distinct names of the same length: the index spelt in letters at the
    // start (or as much of it as fits), so that every word differs.
    std::string& name = names[i];
    for (std::size_t k = 0, n = i; k < 4 && k < name.size(); ++k, n /= 16) {
      name[k] = static_cast<char>('a' + n % 16);
    }
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const char* text = names[next].c_str();
    next = (next + 1) % names.size();
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(dai::NameHash(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base.size()));
}

void BM_NameHashesOfSlots(benchmark::State& state) {
  const std::vector<std::string>& names = Data().sectionNames;
  std::vector<char> slots(names.size() * dai::kNameSlotBytes, '\0');
  std::vector<const char*> pointers;
  for (std::size_t i = 0; i < names.size(); ++i) {
    char* slot = slots.data() + i * dai::kNameSlotBytes;
    names[i].copy(slot, dai::kNameSlotBytes - 1);
    pointers.push_back(slot);
  }
  std::vector<std::uint32_t> hashes(names.size());
  for (auto _ : state) {
    dai::NameHashesOfSlots(pointers.data(), pointers.size(), hashes.data());
    benchmark::DoNotOptimize(hashes.data());
  }
  state.counters["names"] = static_cast<double>(names.size());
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
  benchmark::RegisterBenchmark("NameHashesOfSlots/sections", BM_NameHashesOfSlots);
  benchmark::RegisterBenchmark("OpenMember/cached", BM_OpenMemberCached);
  benchmark::RegisterBenchmark("OpenMember/cached/floor:seek", BM_SeekFloor);
}

}  // namespace dai_bench
