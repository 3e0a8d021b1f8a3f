// Loading index members out of the pack and looking sections up.
//
//   LoadAni/<s>x                   the text member into an aniTable
//   LoadAni/<s>x/floor:line_read   an fgets loop over the same member bytes
//   LoadInx/<s>x                   the binary member into a lookupIndex
//   LoadInx/<s>x/floor:block_read  one block read of the same member bytes
//   Locate/text/<s>x, /binary/<s>x a 40-frame section into a CFrameSet, the
//                                  sections taken in a scattered order
//                                  (5,000 x s sections loaded)
//   Cold/LoadAni/<s>x, Cold/LoadInx/<s>x, each with floor:first_read
//                                  the first load in a fresh process (the
//                                  pack not yet open), and the first bare
//                                  read of the member in a fresh process;
//                                  registered only when DAI_BENCH_COLD is
//                                  set, one iteration each, and bench/run
//                                  runs each in a process of its own
//
// <s> is the data's scale (bench_data.h). The warm loads run on a pack the
// cache already holds (one warm-up load opens it), as every load after a
// host's first does. After timing, one more load is measured with the
// allocation seam's counters: peak_heap_bytes is the highest heap in use
// during the load, against the member's size on disk.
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
  const std::string* packName;
  bool text;
};

Member TextMember(int scale) {
  const BenchData& data = Data(scale);
  return {&data.pack.aniMember, data.pack.aniMemberSize, data.pack.aniMemberOffset,
          &data.textError,      &data.pack.packName,     true};
}

Member BinaryMember(int scale) {
  const BenchData& data = Data(scale);
  return {&data.pack.inxMember, data.pack.inxMemberSize, data.pack.inxMemberOffset,
          &data.binaryError,    &data.pack.packName,     false};
}

Member Which(bool text, int scale) { return text ? TextMember(scale) : BinaryMember(scale); }

std::string LoadFailure(const Member& member, unsigned long code) {
  return "Load(" + *member.path + ") returned " + std::to_string(code);
}

// A fresh cache with the pack opened by one load; the file object is left
// cleared. Empty on success.
std::string WarmUp(dai::CIndexFile* file, const Member& member) {
  dai::testing::ResetPackCache();
  const unsigned long code = file->Load(member.path->c_str(), member.packName->c_str());
  file->Clear();
  return code == 0 ? std::string() : LoadFailure(member, code);
}

void RecordMemory(benchmark::State& state, dai::CIndexFile* file, const Member& member) {
  file->Clear();
  const long long base = dai_test::LiveBytes();
  dai_test::ResetPeakBytes();
  const unsigned long code = file->Load(member.path->c_str(), member.packName->c_str());
  if (SkipIf(state, code == 0 ? std::string() : LoadFailure(member, code))) return;
  const double peak = static_cast<double>(dai_test::PeakBytes() - base);
  const double live = static_cast<double>(dai_test::LiveBytes() - base);
  state.counters["peak_heap_bytes"] = peak;
  state.counters["live_heap_bytes"] = live;
  state.counters["disk_bytes"] = member.size;
  state.counters["peak_per_disk"] = peak / member.size;
  file->Clear();
}

void BM_Load(benchmark::State& state, bool text, int scale) {
  const Member member = Which(text, scale);
  if (SkipIf(state, *member.error)) return;
  dai::CIndexFile file;
  if (SkipIf(state, WarmUp(&file, member))) return;
  const char* path = member.path->c_str();
  const char* pack = member.packName->c_str();
  state.counters["scale"] = scale;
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
std::FILE* OpenData(benchmark::State& state, const Member& member) {
  std::FILE* stream = std::fopen(member.packName->c_str(), "rb");
  if (stream == nullptr) state.SkipWithError("cannot open the pack's data file");
  return stream;
}

// An fgets loop over the member's bytes.
std::uint64_t ReadLines(std::FILE* stream, const Member& member) {
  char line[1024];
  std::fseek(stream, static_cast<long>(member.offset), SEEK_SET);
  std::uint64_t left = member.size;
  std::uint64_t lines = 0;
  while (left > 0 && std::fgets(line, sizeof line, stream) != nullptr) {
    const std::size_t length = std::strlen(line);
    left -= length < left ? length : left;
    ++lines;
  }
  return lines;
}

void BM_LineReadFloor(benchmark::State& state, int scale) {
  const Member member = TextMember(scale);
  if (SkipIf(state, *member.error)) return;
  std::FILE* stream = OpenData(state, member);
  if (stream == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(ReadLines(stream, member));
  std::fclose(stream);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * member.size);
}

void BM_BlockReadFloor(benchmark::State& state, int scale) {
  const Member member = BinaryMember(scale);
  if (SkipIf(state, *member.error)) return;
  std::FILE* stream = OpenData(state, member);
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
void BM_Locate(benchmark::State& state, bool text, int scale) {
  const Member member = Which(text, scale);
  if (SkipIf(state, *member.error)) return;
  dai::CIndexFile file;
  if (SkipIf(state, WarmUp(&file, member))) return;
  const unsigned long loaded = file.Load(member.path->c_str(), member.packName->c_str());
  if (SkipIf(state, loaded == 0 ? std::string() : LoadFailure(member, loaded))) return;
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  if (!set) {
    state.SkipWithError("IFrameSet::CreateNew failed");
    return;
  }
  const std::vector<std::string>& names = Data(scale).sectionNames;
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
  if (frames != static_cast<unsigned long>(Data(scale).framesPerSection)) {
    state.SkipWithError(("Locate gave " + std::to_string(frames) + " frames").c_str());
    return;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["scale"] = scale;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
}

// The first load of the member in this process, the pack not yet open.
void BM_ColdLoad(benchmark::State& state, bool text, int scale) {
  const Member member = Which(text, scale);
  if (SkipIf(state, *member.error)) return;
  dai::CIndexFile file;
  unsigned long code = 0;
  for (auto _ : state) code = file.Load(member.path->c_str(), member.packName->c_str());
  if (SkipIf(state, code == 0 ? std::string() : LoadFailure(member, code))) return;
  state.counters["scale"] = scale;
}

// The first bare read of the member in this process: open the data file and
// read the member's bytes as the floor of a warm load does.
void BM_ColdRead(benchmark::State& state, bool text, int scale) {
  const Member member = Which(text, scale);
  if (SkipIf(state, *member.error)) return;
  for (auto _ : state) {
    std::FILE* stream = std::fopen(member.packName->c_str(), "rb");
    if (stream == nullptr) {
      state.SkipWithError("cannot open the pack's data file");
      return;
    }
    if (text) {
      benchmark::DoNotOptimize(ReadLines(stream, member));
    } else {
      std::vector<char> buffer(member.size);
      std::fseek(stream, static_cast<long>(member.offset), SEEK_SET);
      benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), stream));
      benchmark::ClobberMemory();
    }
    std::fclose(stream);
  }
  state.counters["scale"] = scale;
}

}  // namespace

void RegisterLoadBenchmarks() {
  for (int scale : Scales()) {
    const std::string x = "/" + std::to_string(scale) + "x";
    benchmark::RegisterBenchmark(("LoadAni" + x).c_str(), BM_Load, true, scale)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("LoadAni" + x + "/floor:line_read").c_str(), BM_LineReadFloor,
                                 scale)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("LoadInx" + x).c_str(), BM_Load, false, scale)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("LoadInx" + x + "/floor:block_read").c_str(), BM_BlockReadFloor,
                                 scale)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const int scale : Scales()) {
    const std::string x = "/" + std::to_string(scale) + "x";
    benchmark::RegisterBenchmark(("Locate/text" + x).c_str(), BM_Locate, true, scale)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Locate/binary" + x).c_str(), BM_Locate, false, scale)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
}

void RegisterColdBenchmarks() {
  for (int scale : Scales()) {
    const std::string x = "/" + std::to_string(scale) + "x";
    for (bool text : {true, false}) {
      const std::string name = std::string("Cold/") + (text ? "LoadAni" : "LoadInx") + x;
      benchmark::RegisterBenchmark(name.c_str(), BM_ColdLoad, text, scale)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark((name + "/floor:first_read").c_str(), BM_ColdRead, text, scale)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace dai_bench
