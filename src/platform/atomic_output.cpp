#if defined(_WIN32)
#define _CRT_RAND_S  // rand_s: random numbers from the system's generator
#endif
#include "platform/atomic_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dai/DaiResult.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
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

// Random bits from the system's generator; false when there are none.
bool RandomBits(unsigned* value) {
#if defined(_WIN32)
  return rand_s(value) == 0;
#else
  static int urandom = -2;
  if (urandom == -2) urandom = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (urandom < 0) return false;
  return read(urandom, value, sizeof *value) == static_cast<ssize_t>(sizeof *value);
#endif
}

// Offset of the file name in path (after the last separator).
std::size_t NameStart(const char* path) {
  std::size_t start = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  }
  return start;
}

// Fills temp with a fresh temporary name beside target: the target's
// directory, then ".dt" and random characters, no longer than the target's
// own file name (random characters only for a name under six characters).
// Only lower-case letters and digits, so case-insensitive systems see the
// same names.
bool MakeTempName(const char* target, char* temp) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static const char kPrefix[] = ".dt";
  const std::size_t dirLength = NameStart(target);
  std::size_t nameLength = std::strlen(target + dirLength);
  if (nameLength == 0) return false;
  if (nameLength > 16) nameLength = 16;
  std::memcpy(temp, target, dirLength);
  std::size_t at = dirLength;
  if (nameLength >= 6) {
    std::memcpy(temp + at, kPrefix, 3);
    at += 3;
  }
  while (at < dirLength + nameLength) {
    unsigned bits = 0;
    if (!RandomBits(&bits)) return false;
    for (int k = 0; k < 4 && at < dirLength + nameLength; ++k, bits >>= 8) {
      temp[at++] = kChars[(bits & 0xFF) % (sizeof kChars - 1)];
    }
  }
  temp[at] = '\0';
  // A short name can come out as the target's own: draw again.
  return std::strcmp(temp, target) != 0 || MakeTempName(target, temp);
}

// Opens a new, exclusive temporary file beside target; fills temp.
std::FILE* CreateTemp(const char* target, char* temp) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    if (!MakeTempName(target, temp)) break;
#if defined(_WIN32)
    int fd = _open(temp, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
#else
    int fd = open(temp, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
#if defined(_WIN32)
    std::FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) _close(fd);
#else
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) close(fd);
#endif
    if (f == nullptr) std::remove(temp);
    return f;
  }
  temp[0] = '\0';
  return nullptr;
}

#if !defined(_WIN32)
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

const char* KindOf(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}
#endif

}  // namespace

const char* NonRegularKind(const char* hostPath) {
  char path[kMaxHostPath];
  if (hostPath == nullptr || !ResolveHostPath(hostPath, path)) return nullptr;
#if defined(_WIN32)
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a directory";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "a device";
  return nullptr;
#else
  struct stat st;
  if (stat(path, &st) != 0) return nullptr;
  return KindOf(st.st_mode);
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
  if (!ResolveHostPath(targetHostPath, target_)) return false;
#if defined(_WIN32)
  // A directory, device or read-only file cannot be replaced. (_access
  // reports a directory as writable, so the attributes are asked for.)
  const DWORD attributes = GetFileAttributesA(target_);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) !=
          0) {
    target_[0] = '\0';
    return false;
  }
  (void)links;
#else
  // What the path names, through any links, must be a regular file: a FIFO
  // or device written "in place" would be replaced by a plain file.
  struct stat st;
  bool exists = stat(target_, &st) == 0;
  if (exists && KindOf(st.st_mode) != nullptr) {
    target_[0] = '\0';
    return false;
  }
  struct stat lst;
  if (lstat(target_, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (links == Links::kRefuse || !FollowLinks(target_)) {
      target_[0] = '\0';
      return false;
    }
    exists = stat(target_, &st) == 0;
  }
  if (exists && access(target_, W_OK) != 0) {
    target_[0] = '\0';
    return false;
  }
  // The set-ID and sticky bits are dropped on purpose: new contents must not
  // inherit privileges granted to the old ones.
  mode_ = exists ? static_cast<unsigned>(st.st_mode & 0777) : 0;
#endif
  stream_ = CreateTemp(target_, temp_);
  if (stream_ == nullptr) {
    target_[0] = '\0';
    return false;
  }
  slot_ = ListTemp(temp_);
#if !defined(_WIN32)
  if (exists) fchmod(fileno(stream_), static_cast<mode_t>(mode_));
#endif
  std::setvbuf(stream_, buffer_, _IOFBF, sizeof buffer_);
  file_ = File::Adopt(stream_);
  if (file_ == nullptr) {
    stream_ = nullptr;
    *why = DAI_E_GENERAL;
    Abort();
    target_[0] = '\0';
    return false;
  }
  return true;
}

bool AtomicOutput::Commit() { return Finish() && Publish(); }

bool AtomicOutput::Finish() {
  if (file_ == nullptr) return false;
  // Everything must be on disk before the rename: otherwise a crash soon
  // after it can leave the target's name on an empty or partial file.
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
#if defined(_WIN32)
  ok = ok && _commit(_fileno(stream_)) == 0;
#else
  ok = ok && fsync(fileno(stream_)) == 0;
#endif
  ok = file_->Close() && ok;
  delete file_;
  file_ = nullptr;
  stream_ = nullptr;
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
#if defined(_WIN32)
  const bool ok =
      MoveFileExA(temp_, target_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  const bool ok = std::rename(temp_, target_) == 0;
  if (ok) SyncDirectoryOf(target_);
#endif
  if (!ok) std::remove(temp_);
  Forget();
  temp_[0] = '\0';
  return ok;
}

void AtomicOutput::Abort() {
  if (file_ != nullptr) {
    delete file_;
    file_ = nullptr;
  }
  stream_ = nullptr;
  finished_ = false;
  if (temp_[0] != '\0') {
    std::remove(temp_);
    Forget();
    temp_[0] = '\0';
  }
}

}  // namespace dai
