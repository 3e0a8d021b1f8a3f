// Shared pieces of the fuzz targets: a per-process scratch directory, file
// helpers, the reset that every input starts and ends with, and a check that
// aborts (so libFuzzer records the input) when a promise of the library is
// broken.
#ifndef DAI_FUZZ_FUZZ_SUPPORT_H_
#define DAI_FUZZ_FUZZ_SUPPORT_H_

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pack/pack_cache.h"
#include "support/counting_allocator.h"
#include "platform/codepage.h"
#include "support/fault_env.h"

#define FUZZ_CHECK(cond)                                      \
  do {                                                        \
    if (!(cond)) ::dai_fuzz::Fail(__FILE__, __LINE__, #cond); \
  } while (0)

namespace dai_fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

// Removes every entry of dir (files only: the targets make no subdirectories).
inline void EmptyDirectory(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.push_back(e->d_name);
    }
  }
  closedir(d);
  for (const std::string& name : names) std::remove((dir + "/" + name).c_str());
}

// The names in dir, sorted.
inline std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.push_back(e->d_name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// True when no writer left a temporary file in dir.
inline bool NoTemporaryFiles(const std::string& dir) {
  for (const std::string& name : ListDirectory(dir)) {
    // The atomic output's temporary files begin with ".dt" for targets of six
    // characters or more, as all the fuzzers' are.
    if (name.rfind(".dt", 0) == 0) return false;
  }
  return true;
}

// The per-process scratch directory: lower-case (the pack opener lower-cases
// index file names, and an exact path avoids the case-insensitive search),
// under $TMPDIR or /tmp, removed when the process ends.
class Workspace {
 public:
  static Workspace& Get() {
    static Workspace* workspace = new Workspace();
    return *workspace;
  }

  const std::string& dir() const { return dir_; }
  std::string File(const char* name) const { return dir_ + "/" + name; }

  // Starts an input: no cached packs, no armed faults, an empty directory.
  void Begin() {
    Reset();
    EmptyDirectory(dir_);
  }
  // Ends an input: the cache's streams are closed before the files go.
  void End() {
    Reset();
    EmptyDirectory(dir_);
  }

 private:
  Workspace() {
    const char* base = std::getenv("TMPDIR");
    std::string root = base != nullptr && base[0] != '\0' ? base : "/tmp";
    for (unsigned attempt = 0;; ++attempt) {
      std::string candidate =
          root + "/daifuzz-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
      for (char& c : candidate) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      if (mkdir(candidate.c_str(), 0700) == 0) {
        dir_ = candidate;
        break;
      }
      if (attempt > 1000) Fail(__FILE__, __LINE__, "cannot create a scratch directory");
    }
    std::atexit(&Workspace::Remove);
  }

  static void Reset() {
    dai::testing::ResetPackCache();
    dai_test::ResetAllocationFailure();
    dai_test::ResetIoFaults();
    dai::SetCodePageOverride(-1);
  }

  static void Remove() {
    Workspace& w = Get();
    Reset();
    EmptyDirectory(w.dir_);
    rmdir(w.dir_.c_str());
  }

  std::string dir_;
};

inline void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail(__FILE__, __LINE__, "cannot create a scratch file");
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    Fail(__FILE__, __LINE__, "cannot write a scratch file");
  }
  if (std::fclose(f) != 0) Fail(__FILE__, __LINE__, "cannot write a scratch file");
}

inline bool ReadBytes(const std::string& path, std::string* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  out->clear();
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, got);
  std::fclose(f);
  return true;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace dai_fuzz

#endif  // DAI_FUZZ_FUZZ_SUPPORT_H_
