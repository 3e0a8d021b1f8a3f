// Loading index members out of the pack and looking sections up.
//
//   LoadAni                   the text member into an aniTable
//   LoadAni/floor:line_read   an fgets loop over the same member bytes
//   LoadInx                   the binary member into a lookupIndex
//   LoadInx/floor:block_read  one block read of the same member bytes
//   Locate/text, /binary      a 40-frame section into a CFrameSet
//
// The loads run on a pack the cache already holds (one warm-up load opens
// it), as every load after a host's first does. After timing, one more load
// is measured with the allocation seam's counters: peak_heap_bytes is the
// highest heap in use during the load, against the member's size on disk.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "benchmarks.h"
#include "dai/IFrameSet.h"
#include "index/index_file.h"
#include "pack/pack_cache.h"
#include "support/counting_allocator.h"

namespace dai_bench {
namespace {

struct Member {
  const std::string* path;
  std::uint32_t size;
  std::int64_t offset;
  const std::string* error;
};

Member TextMember() {
  const BenchData& data = Data();
  return {&data.pack.aniMember, data.pack.aniMemberSize, data.pack.aniMemberOffset,
          &data.textError};
}

Member BinaryMember() {
  const BenchData& data = Data();
  return {&data.pack.inxMember, data.pack.inxMemberSize, data.pack.inxMemberOffset,
          &data.binaryError};
}

std::string LoadFailure(const Member& member, unsigned long code) {
  return "Load(" + *member.path + ") returned " + std::to_string(code);
}

// A fresh cache with the pack opened by one load; the file object is left
// cleared. Empty on success.
std::string WarmUp(dai::CIndexFile* file, const Member& member) {
  dai::testing::ResetPackCache();
  const unsigned long code = file->Load(member.path->c_str(), Data().pack.packName.c_str());
  file->Clear();
  return code == 0 ? std::string() : LoadFailure(member, code);
}

void RecordMemory(benchmark::State& state, dai::CIndexFile* file, const Member& member) {
  file->Clear();
  const long long base = dai_test::LiveBytes();
  dai_test::ResetPeakBytes();
  const unsigned long code = file->Load(member.path->c_str(), Data().pack.packName.c_str());
  if (SkipIf(state, code == 0 ? std::string() : LoadFailure(member, code))) return;
  const double peak = static_cast<double>(dai_test::PeakBytes() - base);
  const double live = static_cast<double>(dai_test::LiveBytes() - base);
  state.counters["peak_heap_bytes"] = peak;
  state.counters["live_heap_bytes"] = live;
  state.counters["disk_bytes"] = member.size;
  state.counters["peak_per_disk"] = peak / member.size;
  file->Clear();
}

void BM_Load(benchmark::State& state, Member (*which)()) {
  const Member member = which();
  if (SkipIf(state, *member.error)) return;
  dai::CIndexFile file;
  if (SkipIf(state, WarmUp(&file, member))) return;
  const char* path = member.path->c_str();
  const char* pack = Data().pack.packName.c_str();
  unsigned long failed = 0;
  for (auto _ : state) {
    const unsigned long code = file.Load(path, pack);
    state.PauseTiming();
    if (code != 0) failed = code;
    file.Clear();
    state.ResumeTiming();
  }
  if (SkipIf(state, failed == 0 ? std::string() : LoadFailure(member, failed))) return;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * member.size);
  RecordMemory(state, &file, member);
}

// Opens the pack's data file as a plain stream, as the pack cache does.
std::FILE* OpenData(benchmark::State& state) {
  std::FILE* stream = std::fopen(Data().pack.packName.c_str(), "rb");
  if (stream == nullptr) state.SkipWithError("cannot open the pack's data file");
  return stream;
}

void BM_LineReadFloor(benchmark::State& state) {
  const Member member = TextMember();
  if (SkipIf(state, *member.error)) return;
  std::FILE* stream = OpenData(state);
  if (stream == nullptr) return;
  char line[1024];
  for (auto _ : state) {
    std::fseek(stream, static_cast<long>(member.offset), SEEK_SET);
    std::uint64_t left = member.size;
    std::uint64_t lines = 0;
    while (left > 0 && std::fgets(line, sizeof line, stream) != nullptr) {
      const std::size_t length = std::strlen(line);
      left -= length < left ? length : left;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  std::fclose(stream);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * member.size);
}

void BM_BlockReadFloor(benchmark::State& state) {
  const Member member = BinaryMember();
  if (SkipIf(state, *member.error)) return;
  std::FILE* stream = OpenData(state);
  if (stream == nullptr) return;
  std::vector<char> buffer(member.size);
  for (auto _ : state) {
    std::fseek(stream, static_cast<long>(member.offset), SEEK_SET);
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), stream));
    benchmark::ClobberMemory();
  }
  std::fclose(stream);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * member.size);
}

// Locate of the sections in a scattered order, so that no one section stays
// in cache; the figure is the time per Locate, and frames per Locate is 40.
void BM_Locate(benchmark::State& state, Member (*which)()) {
  const Member member = which();
  if (SkipIf(state, *member.error)) return;
  dai::CIndexFile file;
  if (SkipIf(state, WarmUp(&file, member))) return;
  const unsigned long loaded = file.Load(member.path->c_str(), Data().pack.packName.c_str());
  if (SkipIf(state, loaded == 0 ? std::string() : LoadFailure(member, loaded))) return;
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  if (!set) {
    state.SkipWithError("IFrameSet::CreateNew failed");
    return;
  }
  const std::vector<std::string>& names = Data().sectionNames;
  const std::size_t stride = 7919;  // prime to the section count
  std::size_t next = 0;
  unsigned long failed = 0;
  for (auto _ : state) {
    const unsigned long code = file.Locate(names[next].c_str(), set.get());
    if (code != 0) failed = code;
    next = (next + stride) % names.size();
  }
  if (failed != 0) {
    state.SkipWithError(("Locate returned " + std::to_string(failed)).c_str());
    return;
  }
  const unsigned long frames = set->GetFrameAmount();
  if (frames != static_cast<unsigned long>(Data().framesPerSection)) {
    state.SkipWithError(("Locate gave " + std::to_string(frames) + " frames").c_str());
    return;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
}

}  // namespace

void RegisterLoadBenchmarks() {
  benchmark::RegisterBenchmark("LoadAni", BM_Load, TextMember)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("LoadAni/floor:line_read", BM_LineReadFloor)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("LoadInx", BM_Load, BinaryMember)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("LoadInx/floor:block_read", BM_BlockReadFloor)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Locate/text", BM_Locate, TextMember)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Locate/binary", BM_Locate, BinaryMember)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

}  // namespace dai_bench
