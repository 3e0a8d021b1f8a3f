/*
 * Resolves a host path through the installed Env and removes the file it names, answering false
 * when either step fails.
 */
#include "support/host_files.h"

#include "platform/env.h"
#include "platform/file.h"

namespace dai_test {

bool RemoveHostFile(const char* hostPath) {
  if (hostPath == nullptr) return false;
  dai::Env* env = dai::Env::Current();
  char path[dai::kMaxHostPath];
  return env->Resolve(hostPath, path) && env->Remove(path);
}

}  // namespace dai_test
