// An Env that keeps its files in memory, for tests that must see every file
// operation the library makes (nothing reaches the disk) or that need a file
// system with properties the disk would not give on demand.
//
// Local paths are host paths with '\' turned into '/'; letter case counts.
#ifndef DAI_TESTS_SUPPORT_MEMORY_ENV_H_
#define DAI_TESTS_SUPPORT_MEMORY_ENV_H_

#include <map>
#include <set>
#include <string>

#include "platform/env.h"

namespace dai_test {

class MemoryEnv final : public dai::Env {
 public:
  // The files by local path.
  std::map<std::string, std::string> files;
  // Local paths that CanReplace refuses.
  std::set<std::string> readOnly;
  // When true, Replace fails (the file system refuses the move).
  bool failReplace = false;

  bool Resolve(const char* hostPath, char* out) override;
  dai::File* Open(const char* hostPath, dai::File::Mode mode, unsigned long* why) override;
  bool CanReplace(const char* target) override;
  dai::File* CreateBeside(const char* target, char* temp, char* streamBuffer,
                          std::size_t bufferSize, unsigned long* why) override;
  bool Replace(const char* from, const char* target) override;
  bool Remove(const char* path) override;

 private:
  unsigned temps_ = 0;
};

// Installs env for the lifetime of the object, then the one before again.
class ScopedEnv {
 public:
  explicit ScopedEnv(dai::Env* env) : before_(dai::Env::Install(env)) {}
  ~ScopedEnv() { dai::Env::Install(before_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  dai::Env* before_;
};

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_MEMORY_ENV_H_
