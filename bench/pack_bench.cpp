// Packs of many members, and the manager with many files loaded.
//
//   Pack/<n>/first_open                  the first OpenMember of a pack of n
//                                        members (its last member), on an
//                                        empty cache
//   Pack/<n>/first_open/floor:index_read open the index file and read it
//                                        whole, bare
//   Pack/<n>/every_member                every member opened once and its 8
//                                        bytes read, on an empty cache
//   Pack/<n>/every_member/floor:member_reads
//                                        the members' bytes read bare: one
//                                        positioning and one read each, the
//                                        offsets known beforehand
//   Manager/Locate/<k>files              Locate in the oldest of k loaded files
//   Manager/RedundantLoad/<k>files       Load of the oldest of k loaded files,
//                                        which returns at once
//
// Each iteration of the pack figures starts from an empty cache (emptied
// outside the timing).
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/manager.h"
#include "bench_data.h"
#include "benchmarks.h"
#include "dai/IFrameSet.h"
#include "pack/pack_cache.h"
#include "pack/pack_format.h"
#include "platform/file.h"

namespace dai_bench {
namespace {

// Times pack opens, member reads and manager calls, the pack ones beside bare reads of the same
// files. Each benchmark takes a prepared pack and skips with that pack's error if it has one. The
// pack cache outlives a single benchmark, so those that go through OpenMember reset it before each
// iteration and again at the end. The manager benchmarks share one helper that loads their files
// before timing starts. Failures of library calls are noted in a local inside the loop and
// reported after it.
void BM_FirstOpen(benchmark::State& state, int members) {
  const MemberPack& pack = Pack(members);
  if (SkipIf(state, pack.error)) return;
  // back() needs at least one path; the copy is made here so that the loop times only the open.
  const std::string last = pack.paths.back();
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    dai::testing::ResetPackCache();
    state.ResumeTiming();
    std::uint32_t size = 0;
    if (dai::OpenMember(last.c_str(), pack.packName.c_str(), &size) == nullptr) failed = true;
  }
  // Leaves the cache empty, so the next benchmark does not start with this pack open.
  dai::testing::ResetPackCache();
  if (failed) state.SkipWithError("OpenMember failed");
  state.counters["members"] = members;
}

void BM_IndexReadFloor(benchmark::State& state, int members) {
  const MemberPack& pack = Pack(members);
  if (SkipIf(state, pack.error)) return;
  // Room for the header and one 12-byte record per member: 1,000 members take 12,000 bytes after
  // the header. Allocated before the loop, so the floor holds the open, read and close but no
  // allocation.
  std::vector<char> buffer(dai::kPackHeaderSize + 12 * static_cast<std::size_t>(members));
  for (auto _ : state) {
    std::FILE* stream = std::fopen(pack.indexFile.c_str(), "rb");
    if (stream == nullptr) {
      state.SkipWithError("cannot open the index file");
      // SkipWithError only marks the state; the return is what leaves the loop, which the library
      // permits once an error is set.
      return;
    }
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), stream));
    benchmark::ClobberMemory();
    std::fclose(stream);
  }
  state.counters["members"] = members;
}

// Only the first open of an iteration meets the empty cache; the later ones run on what it left
// there. The figure is therefore the cost of the whole pass, not of one member.
void BM_EveryMember(benchmark::State& state, int members) {
  const MemberPack& pack = Pack(members);
  if (SkipIf(state, pack.error)) return;
  const std::vector<std::string>& paths = pack.paths;
  bool failed = false;
  char bytes[8];
  for (auto _ : state) {
    state.PauseTiming();
    dai::testing::ResetPackCache();
    state.ResumeTiming();
    for (const std::string& path : paths) {
      std::uint32_t size = 0;
      dai::File* stream = dai::OpenMember(path.c_str(), pack.packName.c_str(), &size);
      // The null test comes first, so Read is never called on a missing stream. A read shorter
      // than 8 bytes also counts as a failure, so every member must hold at least that many.
      if (stream == nullptr || stream->Read(bytes, sizeof bytes) != sizeof bytes) failed = true;
    }
    benchmark::DoNotOptimize(bytes);
  }
  dai::testing::ResetPackCache();
  if (failed) state.SkipWithError("OpenMember failed");
  state.counters["members"] = members;
}

// Decodes the offsets and opens the data file once, both before timing, so that the loop is left
// with nothing but a seek and a read per member.
void BM_MemberReadsFloor(benchmark::State& state, int members) {
  const MemberPack& pack = Pack(members);
  if (SkipIf(state, pack.error)) return;
  // The offsets, from the index's records.
  const std::vector<char> index = ReadWholeFile(pack.indexFile);
  std::vector<std::int32_t> offsets;
  for (int i = 0; i < members; ++i) {
    const std::size_t at = dai::kPackHeaderSize + 12 * static_cast<std::size_t>(i);
    // Stops at the first record that does not fit whole. Record 2, for example, starts 24 bytes
    // after the header and needs the index to reach 36 bytes after it.
    if (at + 12 > index.size()) break;
    offsets.push_back(dai::MemberOffset(
        dai::DecodePackRecord(reinterpret_cast<const unsigned char*>(index.data()) + at)));
  }
  std::unique_ptr<dai::File> data(dai::File::Open(pack.packName.c_str(), dai::File::Mode::kRead));
  // The count check catches an index that was empty or cut short; with fewer offsets the loop
  // would do less work and give too low a floor.
  if (!data || offsets.size() != static_cast<std::size_t>(members)) {
    state.SkipWithError("cannot read the pack");
    return;
  }
  char bytes[8];
  for (auto _ : state) {
    for (std::int32_t offset : offsets) {
      data->Seek(offset);
      benchmark::DoNotOptimize(data->Read(bytes, sizeof bytes));
    }
  }
  state.counters["members"] = members;
}

// A manager with the first k files of the manager's pack loaded.
std::unique_ptr<dai::CDai> LoadedManager(benchmark::State& state, int k) {
  const ManagerPack& pack = Manager();
  // On a null result the state already carries its error, so callers just return.
  if (SkipIf(state, pack.error)) return nullptr;
  std::unique_ptr<dai::CDai> manager(new (std::nothrow) dai::CDai());
  if (!manager) {
    state.SkipWithError("no memory for the manager");
    return nullptr;
  }
  // Files are loaded in index order, which makes FilePath(0) the oldest for both manager
  // benchmarks. With k = 1 it is also the newest.
  for (int i = 0; i < k; ++i) {
    const unsigned long code = manager->Load(pack.FilePath(i).c_str(), 0, pack.packName.c_str());
    if (code != 0) {
      state.SkipWithError(("Load returned " + std::to_string(code)).c_str());
      return nullptr;
    }
  }
  return manager;
}

// Looks up the same section of the same file each time, so between k = 1 and k = 1,000 the only
// thing changed is how many files are loaded.
void BM_ManagerLocate(benchmark::State& state, int k) {
  std::unique_ptr<dai::CDai> manager = LoadedManager(state, k);
  if (!manager) return;
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  const std::string oldest = Manager().FilePath(0);
  unsigned long failed = 0;
  for (auto _ : state) {
    const unsigned long code = manager->Locate(oldest.c_str(), "walk", set.get());
    // Keeps the last nonzero code; a later success does not clear it, so one failed call is enough
    // to mark the run.
    if (code != 0) failed = code;
  }
  if (failed != 0) state.SkipWithError(("Locate returned " + std::to_string(failed)).c_str());
  state.counters["files"] = k;
}

// LoadedManager has already loaded this file and nothing unloads it, so each timed Load, the first
// included, finds it present. A code of 0 is expected for the repeat as well.
void BM_ManagerRedundantLoad(benchmark::State& state, int k) {
  std::unique_ptr<dai::CDai> manager = LoadedManager(state, k);
  if (!manager) return;
  const std::string oldest = Manager().FilePath(0);
  const char* pack = Manager().packName.c_str();
  unsigned long failed = 0;
  for (auto _ : state) {
    const unsigned long code = manager->Load(oldest.c_str(), 0, pack);
    if (code != 0) failed = code;
  }
  if (failed != 0) state.SkipWithError(("Load returned " + std::to_string(failed)).c_str());
  state.counters["files"] = k;
}

}  // namespace

// A floor's name is its benchmark's name plus a /floor: part, as in
// Pack/1000/first_open/floor:index_read, so the two can be paired; renaming one means renaming the
// other. The pack figures use wall time because waiting on file reads does not show in CPU time.
void RegisterPackBenchmarks() {
  for (int members : PackSizes()) {
    const std::string base = "Pack/" + std::to_string(members);
    benchmark::RegisterBenchmark((base + "/first_open").c_str(), BM_FirstOpen, members)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((base + "/first_open/floor:index_read").c_str(), BM_IndexReadFloor,
                                 members)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((base + "/every_member").c_str(), BM_EveryMember, members)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((base + "/every_member/floor:member_reads").c_str(),
                                 BM_MemberReadsFloor, members)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (int k : {1, 1000}) {
    const std::string files = "/" + std::to_string(k) + "files";
    // No unit is set for the manager figures, so they are reported in the library's default,
    // nanoseconds.
    benchmark::RegisterBenchmark(("Manager/Locate" + files).c_str(), BM_ManagerLocate, k);
    benchmark::RegisterBenchmark(("Manager/RedundantLoad" + files).c_str(), BM_ManagerRedundantLoad,
                                 k);
  }
}

}  // namespace dai_bench
