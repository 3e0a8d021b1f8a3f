// Safe output files of daitool (see output_file.h).
#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/atomic_output.h"
#include "platform/env.h"
#include "platform/file.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace daitool {
namespace {

// The exit status of a failed operation (kExitFailed of tool.h, which this
// file does without so the tests can link it alone).
constexpr int kFailed = 1;

extern "C" void RemoveTemporariesAndDie(int signal) {
  dai::RemoveOpenTemporaries();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

std::string ResolvedPath(const std::string& hostPath) {
  char path[dai::kMaxHostPath];
  if (!dai::Env::Current()->Resolve(hostPath.c_str(), path)) return std::string();
  return path;
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::string ra = ResolvedPath(a);
  const std::string rb = ResolvedPath(b);
  if (ra.empty() || rb.empty()) return false;
  std::error_code ec;
  return std::filesystem::equivalent(ra, rb, ec);
}

bool WriteFileAtomically(const std::string& hostPath, const std::string& bytes, bool followLinks,
                         std::string* error) {
  if (const char* kind = dai::NonRegularKind(hostPath.c_str())) {
    *error = hostPath + ": error: the file is " + kind + "; only a regular file is replaced";
    return false;
  }
  std::error_code ec;
  if (!followLinks && std::filesystem::is_symlink(ResolvedPath(hostPath), ec)) {
    *error = hostPath +
             ": error: the file is a symbolic link; links inside the output "
             "directory are not followed";
    return false;
  }
  dai::AtomicOutput out;
  errno = 0;
  if (!out.Open(
          hostPath.c_str(), nullptr,
          followLinks ? dai::AtomicOutput::Links::kFollow : dai::AtomicOutput::Links::kRefuse)) {
    *error = hostPath + ": error: cannot create the file" +
             (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
  }
  errno = 0;
  if ((!bytes.empty() && !out.file()->Write(bytes.data(), bytes.size())) || !out.Commit()) {
    *error = hostPath + ": error: cannot write the file" +
             (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) +
             "; an existing file of that name is unchanged";
    return false;
  }
  return true;
}

void InstallSignalCleanup() {
  std::signal(SIGINT, RemoveTemporariesAndDie);
  std::signal(SIGTERM, RemoveTemporariesAndDie);
#if !defined(_WIN32)
  std::signal(SIGHUP, RemoveTemporariesAndDie);
  // Past the limit a write then fails with EFBIG, which the writers report.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int FinishStandardOutput(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (flushed) return status;
  std::fprintf(stderr, "daitool: error: cannot write standard output%s\n",
               errno != 0 ? (std::string(": ") + std::strerror(errno)).c_str() : "");
  return kFailed;
}

}  // namespace daitool
