#include "platform/atomic_output.h"

#include <cerrno>
#include <cstring>

#include "dai/DaiResult.h"
#include "platform/env.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dai {
namespace {

// Temporary files of the AtomicOutputs open now, for RemoveOpenTemporaries.
// A signal handler reads the list, so entries are set and cleared with one
// store each. Outputs beyond the slots are simply not listed.
constexpr int kTempSlots = 16;
char* volatile g_openTemps[kTempSlots] = {};

int ListTemp(char* temp) {
  for (int i = 0; i < kTempSlots; ++i) {
    if (g_openTemps[i] == nullptr) {
      g_openTemps[i] = temp;
      return i;
    }
  }
  return -1;
}

// Puts the written bytes of the closed file path on disk: otherwise a crash
// soon after the rename can leave the target's name on an empty or partial
// file. A path that is no file of the host's file system (the file of
// another Env) has nothing to flush there.
bool SyncHostFile(const char* path) {
#if defined(_WIN32)
  HANDLE h =
      CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  const bool ok = FlushFileBuffers(h) != 0;
  CloseHandle(h);
  return ok;
#else
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
#endif
}

#if !defined(_WIN32)
// Offset of the file name in path (after the last separator).
std::size_t NameStart(const char* path) {
  std::size_t start = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  }
  return start;
}

// Replaces path (kMaxHostPath bytes) by the file its chain of symbolic links
// ends at, which need not exist. False for a loop or a path too long.
bool FollowLinks(char* path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[kMaxHostPath];
    const ssize_t n = readlink(path, link, sizeof link - 1);
    if (n <= 0) return false;
    link[n] = '\0';
    if (link[0] == '/') {
      std::memcpy(path, link, static_cast<std::size_t>(n) + 1);
      continue;
    }
    const std::size_t dirLength = NameStart(path);
    if (dirLength + static_cast<std::size_t>(n) + 1 > kMaxHostPath) return false;
    std::memcpy(path + dirLength, link, static_cast<std::size_t>(n) + 1);
  }
  return false;
}

// Makes a rename in the directory of path last across a power loss.
void SyncDirectoryOf(const char* path) {
  char dir[kMaxHostPath];
  const std::size_t dirLength = NameStart(path);
  if (dirLength == 0) {
    dir[0] = '.';
    dir[1] = '\0';
  } else {
    std::memcpy(dir, path, dirLength);
    dir[dirLength] = '\0';
  }
  const int fd = open(dir, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

#endif

}  // namespace

#if !defined(_WIN32)
const char* NonRegularModeKind(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}
#endif

const char* NonRegularKind(const char* hostPath) {
  char path[kMaxHostPath];
  if (hostPath == nullptr || !Env::Default()->Resolve(hostPath, path)) return nullptr;
#if defined(_WIN32)
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a directory";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "a device";
  return nullptr;
#else
  struct stat st;
  if (stat(path, &st) != 0) return nullptr;
  return NonRegularModeKind(st.st_mode);
#endif
}

void RemoveOpenTemporaries() {
  for (int i = 0; i < kTempSlots; ++i) {
    const char* temp = g_openTemps[i];
    if (temp == nullptr || temp[0] == '\0') continue;
#if defined(_WIN32)
    _unlink(temp);
#else
    unlink(temp);
#endif
  }
}

AtomicOutput::~AtomicOutput() { Abort(); }

void AtomicOutput::Forget() {
  if (slot_ >= 0) g_openTemps[slot_] = nullptr;
  slot_ = -1;
}

bool AtomicOutput::Open(const char* targetHostPath, unsigned long* why, Links links) {
  unsigned long ignored;
  if (why == nullptr) why = &ignored;
  *why = DAI_E_CANNOT_OPEN;
  Abort();
  target_[0] = '\0';
  if (targetHostPath == nullptr || targetHostPath[0] == '\0') return false;
  Env* env = Env::Current();
  if (!env->Resolve(targetHostPath, target_)) {
    target_[0] = '\0';
    return false;
  }
#if !defined(_WIN32)
  // Symbolic links are a matter of the host's file system (another Env's
  // paths are not found there): the file a link names is replaced (the
  // temporary file beside it), so the link stays a link; or, on request, a
  // link is refused.
  struct stat lst;
  if (lstat(target_, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    struct stat st;
    const bool special = stat(target_, &st) == 0 && NonRegularModeKind(st.st_mode) != nullptr;
    if (special || links == Links::kRefuse || !FollowLinks(target_)) {
      target_[0] = '\0';
      return false;
    }
  }
#else
  (void)links;
#endif
  if (!env->CanReplace(target_)) {
    target_[0] = '\0';
    return false;
  }
  file_ = env->CreateBeside(target_, temp_, buffer_, sizeof buffer_, why);
  if (file_ == nullptr) {
    temp_[0] = '\0';
    target_[0] = '\0';
    return false;
  }
  env_ = env;
  slot_ = ListTemp(temp_);
  return true;
}

bool AtomicOutput::Commit() { return Finish() && Publish(); }

bool AtomicOutput::Finish() {
  if (file_ == nullptr) return false;
  bool ok = file_->Close();
  delete file_;
  file_ = nullptr;
  // Everything must be on disk before the rename.
  if (ok) ok = SyncHostFile(temp_);
  if (!ok) {
    Abort();
    return false;
  }
  finished_ = true;
  return true;
}

bool AtomicOutput::Publish() {
  if (!finished_) return false;
  finished_ = false;
  const bool ok = env_->Replace(temp_, target_);
#if !defined(_WIN32)
  if (ok) SyncDirectoryOf(target_);
#endif
  if (!ok) env_->Remove(temp_);
  Forget();
  temp_[0] = '\0';
  return ok;
}

void AtomicOutput::Abort() {
  if (file_ != nullptr) {
    delete file_;
    file_ = nullptr;
  }
  finished_ = false;
  if (temp_[0] != '\0') {
    env_->Remove(temp_);
    Forget();
    temp_[0] = '\0';
  }
}

}  // namespace dai
