// The host's file system as the library's Env.
//
// On POSIX, host paths are resolved thus: '\' becomes '/' and, when the exact
// path does not exist, each path component is matched ASCII case-
// insensitively against its directory's entries: an exact match wins; among
// several case-insensitive matches the one that sorts first byte for byte is
// taken, so the choice is the same on every run. On Windows paths are used as
// given.
#if defined(_WIN32)
#define _CRT_RAND_S  // rand_s: random numbers from the system's generator
#endif
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dai/DaiResult.h"
#include "platform/ascii_case.h"
#include "platform/atomic_output.h"
#include "platform/env.h"
#include "platform/stdio_file.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dai {
namespace {

#if !defined(_WIN32)
bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (AsciiLowerChar(*a) != AsciiLowerChar(*b)) return false;
  }
  return *a == *b;
}

// Finds, in directory dir ("" for the current one), the entry that matches
// name case-insensitively and sorts first; copies it into match.
bool FindEntryIgnoringCase(const char* dir, const char* name, char* match, std::size_t cap) {
  DIR* d = opendir(dir[0] != '\0' ? dir : ".");
  if (d == nullptr) return false;
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    if (!EqualIgnoringAsciiCase(e->d_name, name)) continue;
    if (std::strlen(e->d_name) >= cap) continue;
    if (!found || std::strcmp(e->d_name, match) < 0) {
      std::strcpy(match, e->d_name);
      found = true;
    }
  }
  closedir(d);
  return found;
}
#endif

bool ResolveHostPath(const char* hostPath, char* out) {
  if (hostPath == nullptr) return false;
  std::size_t len = std::strlen(hostPath);
  if (len >= kMaxHostPath) return false;
#if defined(_WIN32)
  std::memcpy(out, hostPath, len + 1);
  return true;
#else
  char given[kMaxHostPath];
  for (std::size_t i = 0; i <= len; ++i) given[i] = hostPath[i] == '\\' ? '/' : hostPath[i];
  if (Exists(given)) {
    std::memcpy(out, given, len + 1);
    return true;
  }
  // Rebuild the path component by component. out always holds the resolved
  // prefix, ending in '/' unless it is empty.
  std::size_t outLen = 0;
  const char* p = given;
  if (*p == '/') {
    out[outLen++] = '/';
    while (*p == '/') ++p;
  }
  out[outLen] = '\0';
  while (*p != '\0') {
    const char* end = std::strchr(p, '/');
    std::size_t compLen = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    char comp[kMaxHostPath];
    std::memcpy(comp, p, compLen);
    comp[compLen] = '\0';
    if (outLen + compLen + 2 > kMaxHostPath) return false;
    std::memcpy(out + outLen, comp, compLen + 1);
    bool isSpecial = std::strcmp(comp, ".") == 0 || std::strcmp(comp, "..") == 0;
    if (!isSpecial && !Exists(out)) {
      char dir[kMaxHostPath];
      std::memcpy(dir, out, outLen);
      dir[outLen] = '\0';
      char match[kMaxHostPath];
      if (FindEntryIgnoringCase(dir, comp, match, sizeof match)) {
        std::size_t matchLen = std::strlen(match);
        if (outLen + matchLen + 2 > kMaxHostPath) return false;
        std::memcpy(out + outLen, match, matchLen + 1);
        compLen = matchLen;
      }
    }
    outLen += compLen;
    if (end == nullptr) break;
    out[outLen++] = '/';
    out[outLen] = '\0';
    p = end;
    while (*p == '/') ++p;
  }
  return true;
#endif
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
// own file name (random characters only for a name under six characters),
// so every target that can be created can be written. Only lower-case
// letters and digits, so case-insensitive systems see the same names.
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

class HostEnv final : public Env {
 public:
  bool Resolve(const char* hostPath, char* out) override { return ResolveHostPath(hostPath, out); }

  File* Open(const char* hostPath, File::Mode mode, unsigned long* why) override {
    unsigned long ignored;
    if (why == nullptr) why = &ignored;
    *why = DAI_E_CANNOT_OPEN;
    char path[kMaxHostPath];
    if (!ResolveHostPath(hostPath, path)) return nullptr;
    std::FILE* stream = std::fopen(path, mode == File::Mode::kRead ? "rb" : "wb");
    if (stream == nullptr) return nullptr;
#if !defined(_WIN32)
    // A directory opens for reading here (its size then reads as huge and its
    // reads fail); on Windows it does not open at all. Refuse it as there.
    struct stat st;
    if (fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fclose(stream);
      return nullptr;
    }
#endif
    File* file = StdioFile::Adopt(stream);
    if (file == nullptr) *why = DAI_E_GENERAL;
    return file;
  }

  bool CanReplace(const char* target) override {
#if defined(_WIN32)
    // A directory, a device or a read-only file cannot be replaced. (_access
    // reports a directory as writable, so the attributes are asked for.)
    const DWORD attributes = GetFileAttributesA(target);
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) == 0;
#else
    // Only a regular file is replaced: a FIFO or device written "in place"
    // would otherwise become a plain file.
    struct stat st;
    if (stat(target, &st) != 0) return true;
    return S_ISREG(st.st_mode) && access(target, W_OK) == 0;
#endif
  }

  File* CreateBeside(const char* target, char* temp, char* streamBuffer, std::size_t bufferSize,
                     unsigned long* why) override {
    unsigned long ignored;
    if (why == nullptr) why = &ignored;
    *why = DAI_E_CANNOT_OPEN;
    std::FILE* stream = CreateTemp(target, temp);
    if (stream == nullptr) return nullptr;
    if (streamBuffer != nullptr) std::setvbuf(stream, streamBuffer, _IOFBF, bufferSize);
    File* file = StdioFile::Adopt(stream);
    if (file == nullptr) {
      *why = DAI_E_GENERAL;
      std::remove(temp);
    }
    return file;
  }

  bool Replace(const char* from, const char* target) override {
#if defined(_WIN32)
    return MoveFileExA(from, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    // Keep the permissions an existing target had, but not its set-ID and
    // sticky bits: new contents must not inherit privileges granted to the
    // old ones.
    struct stat st;
    if (stat(target, &st) == 0) {
      chmod(from, st.st_mode & 0777);
    } else {
      mode_t mask = umask(0);
      umask(mask);
      chmod(from, 0666 & ~mask);
    }
    return std::rename(from, target) == 0;
#endif
  }

  bool Remove(const char* path) override { return std::remove(path) == 0; }
};

}  // namespace

bool MakeTemporaryName(const char* target, char* temp) { return MakeTempName(target, temp); }

Env* Env::Default() {
  static HostEnv env;
  return &env;
}

}  // namespace dai
