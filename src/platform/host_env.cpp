// The host's file system as the library's Env.
//
// On POSIX, host paths are resolved thus: '\' becomes '/' and, when the exact
// path does not exist, each path component is matched ASCII case-
// insensitively against its directory's entries: an exact match wins; among
// several case-insensitive matches the one that sorts first byte for byte is
// taken, so the choice is the same on every run. On Windows paths are used as
// given.
#include <cstdio>
#include <cstring>

#include "dai/DaiResult.h"
#include "platform/ascii_case.h"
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

// Opens a new, exclusive file named after target; fills temp.
std::FILE* CreateTemp(const char* target, char* temp) {
  std::size_t len = std::strlen(target);
  static const char kSuffix[] = ".daitmp-XXXXXX";
  if (len + sizeof kSuffix > kMaxHostPath) return nullptr;
#if defined(_WIN32)
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::snprintf(temp, kMaxHostPath, "%s.daitmp-%lu-%u", target,
                  static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    int fd = _open(temp, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      std::FILE* f = _fdopen(fd, "wb");
      if (f == nullptr) {
        _close(fd);
        std::remove(temp);
      }
      return f;
    }
  }
  return nullptr;
#else
  std::memcpy(temp, target, len);
  std::memcpy(temp + len, kSuffix, sizeof kSuffix);
  int fd = mkstemp(temp);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    close(fd);
    unlink(temp);
  }
  return f;
#endif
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
    // A directory or a read-only file cannot be replaced. (_access reports a
    // directory as writable, so the attributes are asked for instead.)
    const DWORD attributes = GetFileAttributesA(target);
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
#else
    struct stat st;
    if (stat(target, &st) != 0) return true;
    return !S_ISDIR(st.st_mode) && access(target, W_OK) == 0;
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
    return MoveFileExA(from, target, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    // Keep the permissions an existing target had.
    struct stat st;
    if (stat(target, &st) == 0) {
      chmod(from, st.st_mode & 07777);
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

Env* Env::Default() {
  static HostEnv env;
  return &env;
}

}  // namespace dai
