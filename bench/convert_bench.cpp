// The conversions and the encoders.
//
//   Ani2Dai/<input>/<s>x, Dai2Ani/<input>/<s>x
//                                      the conversion of the plain files;
//                                      one more conversion after timing
//                                      gives peak_heap_bytes, the highest
//                                      heap in use, against in_bytes
//   .../floor:read_write               a block read of the input file and a
//                                      block write of the output's bytes into
//                                      the same file each time; the figure
//                                      is the fastest iteration
//                                      (fastest_seconds), since the kernel
//                                      throttles a tight loop of writes
//   Tool/<direction>/<input>/<s>x      daitool convert of the same files, in
//                                      a process of its own
//   .../floor:library_call             the library call alone, in a process
//                                      of its own (this executable with
//                                      --convert-child); both report the
//                                      process's peak resident memory
//                                      (max_rss_bytes)
//   ReadDai/<input>/<s>x               the first step of Dai2Ani alone: the
//                                      binary input read into a conversion
//                                      index (the file cached by the kernel)
//   EncodeFramePath/<n>                n frame paths with n distinct strings
//                                      encoded into a fresh conversion index
//                                      (hash-indexed tables, as the
//                                      conversion builds them); time per
//                                      frame is the figure divided by n
//
// Inputs: "index" is the 5,000 x scale-section index, "distinct" the
// conversion input with 100,000 distinct directories and stems, at 1x only
// (bench_data.h).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "benchmarks.h"
#include "dai/IDai.h"
#include "index/index_file.h"
#include "index/name_encode.h"
#include "index/tables.h"
#include "support/counting_allocator.h"

namespace dai_bench {
namespace {

enum class Direction { kAni2Dai, kDai2Ani };

const IndexFiles& Input(int which, int scale) {
  return which == 0 ? Data(scale).index : Data(scale).distinct;
}

void BM_Convert(benchmark::State& state, Direction direction, int which, int scale) {
  if (SkipIf(state, Data(scale).binaryError)) return;
  const IndexFiles& files = Input(which, scale);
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
  // One more conversion measured with the allocation seam's counters: the
  // highest heap in use during it, against the input's size.
  const long long base = dai_test::LiveBytes();
  dai_test::ResetPeakBytes();
  const unsigned long code = toBinary ? manager->Ani2Dai(in.c_str(), out.c_str(), errorLine)
                                      : manager->Dai2Ani(in.c_str(), out.c_str(), errorLine);
  if (code != 0) {
    state.SkipWithError(("conversion of " + in + " returned " + std::to_string(code)).c_str());
    return;
  }
  const double peak = static_cast<double>(dai_test::PeakBytes() - base);
  state.counters["peak_heap_bytes"] = peak;
  state.counters["peak_per_input"] = peak / static_cast<double>(inBytes);
  state.counters["in_bytes"] = static_cast<double>(inBytes);
  state.counters["scale"] = scale;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inBytes));
}

// The floor of a conversion: read the input whole and write the output's
// bytes (the other form of the same index) into the same file each time.
void BM_ReadWriteFloor(benchmark::State& state, Direction direction, int which, int scale) {
  if (SkipIf(state, Data(scale).binaryError)) return;
  const IndexFiles& files = Input(which, scale);
  const bool toBinary = direction == Direction::kAni2Dai;
  const std::string in = toBinary ? files.aniPath : files.daiPath;
  const std::vector<char> output = ReadWholeFile(toBinary ? files.daiPath : files.aniPath);
  const std::string out = files.outDir + "/floor.out";
  std::vector<char> buffer(toBinary ? files.aniBytes : files.daiBytes);
  bool ok = true;
  double fastest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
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
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    if (fastest == 0 || took < fastest) fastest = took;
  }
  if (!ok) {
    state.SkipWithError(("cannot read " + in + " or write " + out).c_str());
    return;
  }
  state.counters["fastest_seconds"] = fastest;
  state.counters["scale"] = scale;
}

// Runs args to its end with standard output and error discarded; the wall
// time and the peak resident memory in took and maxRss. False when it could
// not be run or did not exit with 0. The command is started through a
// process of its own (this executable with --measure): a process started
// from this one would inherit this one's peak as its own.
bool RunProcess(const std::vector<std::string>& args, double* took, double* maxRss) {
  char report[] = "/tmp/dai-bench-measure-XXXXXX";
  const int fd = mkstemp(report);
  if (fd < 0) return false;
  close(fd);
  std::vector<std::string> all = {"/proc/self/exe", "--measure", report};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  bool ok = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
  int status = 0;
  ok = ok && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::FILE* in = std::fopen(report, "r");
  ok = ok && in != nullptr && std::fscanf(in, "%lf %lf", took, maxRss) == 2;
  if (in != nullptr) std::fclose(in);
  std::remove(report);
  return ok;
}

// daitool convert (tool) or the library call alone (this executable with
// --convert-child), each in a process of its own.
void BM_ToolConvert(benchmark::State& state, Direction direction, int which, int scale, bool tool) {
#if defined(DAITOOL_PATH)
  if (SkipIf(state, Data(scale).binaryError)) return;
  const IndexFiles& files = Input(which, scale);
  const bool toBinary = direction == Direction::kAni2Dai;
  const std::string in = toBinary ? files.aniPath : files.daiPath;
  const std::string out = files.outDir + (toBinary ? "/tool.dai" : "/tool.ani");
  std::vector<std::string> args;
  if (tool) {
    args = {DAITOOL_PATH, "convert", in, out, toBinary ? "--to-binary" : "--to-text"};
  } else {
    args = {"/proc/self/exe", "--convert-child", in, out, toBinary ? "to-binary" : "to-text"};
  }
  double peak = 0;
  for (auto _ : state) {
    double took = 0;
    double rss = 0;
    if (!RunProcess(args, &took, &rss)) {
      state.SkipWithError(("cannot run " + args[0] + " on " + in).c_str());
      return;
    }
    state.SetIterationTime(took);
    if (rss > peak) peak = rss;
  }
  state.counters["max_rss_bytes"] = peak;
  state.counters["scale"] = scale;
#else
  (void)direction;
  (void)which;
  (void)scale;
  (void)tool;
  state.SkipWithError("built without daitool");
#endif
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
    if (!compact->directories.EnableIndex() || !compact->extensions.EnableIndex() ||
        !compact->stems.EnableIndex()) {
      state.SkipWithError("no memory for the string indexes");
      return;
    }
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

void BM_ReadDai(benchmark::State& state, int which, int scale) {
  if (SkipIf(state, Data(scale).binaryError)) return;
  const IndexFiles& files = Input(which, scale);
  dai::CIndexFile file;
  unsigned long failed = 0;
  for (auto _ : state) {
    const unsigned long code = file.ReadDai(files.daiPath.c_str());
    state.PauseTiming();
    if (code != 0) failed = code;
    file.Clear();
    state.ResumeTiming();
  }
  if (failed != 0) {
    state.SkipWithError(
        ("ReadDai of " + files.daiPath + " returned " + std::to_string(failed)).c_str());
    return;
  }
  state.counters["in_bytes"] = static_cast<double>(files.daiBytes);
  state.counters["scale"] = scale;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.daiBytes));
}

void RegisterReadDai() {
  const char* inputs[] = {"index", "distinct"};
  for (int which = 0; which < 2; ++which) {
    for (int scale : Scales()) {
      if (which == 1 && scale != 1) continue;
      const std::string base =
          std::string("ReadDai/") + inputs[which] + "/" + std::to_string(scale) + "x";
      benchmark::RegisterBenchmark(base.c_str(), BM_ReadDai, which, scale)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

void RegisterConversion(const char* name, Direction direction) {
  const char* inputs[] = {"index", "distinct"};
  for (int which = 0; which < 2; ++which) {
    for (int scale : Scales()) {
      if (which == 1 && scale != 1) continue;
      const std::string base =
          std::string(name) + "/" + inputs[which] + "/" + std::to_string(scale) + "x";
      benchmark::RegisterBenchmark(base.c_str(), BM_Convert, direction, which, scale)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark((base + "/floor:read_write").c_str(), BM_ReadWriteFloor,
                                   direction, which, scale)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
    }
  }
}

void RegisterToolConversion(const char* name, Direction direction) {
  for (int scale : Scales()) {
    const std::string base = std::string("Tool/") + name + "/index/" + std::to_string(scale) + "x";
    benchmark::RegisterBenchmark(base.c_str(), BM_ToolConvert, direction, 0, scale, true)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark((base + "/floor:library_call").c_str(), BM_ToolConvert, direction,
                                 0, scale, false)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
}

}  // namespace

int Measure(int argc, char** argv) {
  if (argc < 4) return 2;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return 1;
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%.9f %.0f\n", took, static_cast<double>(usage.ru_maxrss) * 1024.0);
  std::fclose(out);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int ConvertChild(int argc, char** argv) {
  if (argc != 5) return 2;
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  if (!manager) return 1;
  unsigned long errorLine = 0;
  const bool toBinary = std::string(argv[4]) == "to-binary";
  const unsigned long code = toBinary ? manager->Ani2Dai(argv[2], argv[3], errorLine)
                                      : manager->Dai2Ani(argv[2], argv[3], errorLine);
  return code == 0 ? 0 : 1;
}

void RegisterConvertBenchmarks() {
  RegisterConversion("Ani2Dai", Direction::kAni2Dai);
  RegisterConversion("Dai2Ani", Direction::kDai2Ani);
  RegisterToolConversion("Ani2Dai", Direction::kAni2Dai);
  RegisterToolConversion("Dai2Ani", Direction::kDai2Ani);
  RegisterReadDai();
  benchmark::RegisterBenchmark("EncodeFramePath", BM_Encode)
      ->Arg(10000)
      ->Arg(100000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace dai_bench
