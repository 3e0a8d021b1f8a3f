#include "platform/atomic_output.h"

#include <cstdio>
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

// Opens a new, exclusive temporary file named after target; fills temp.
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

}  // namespace

AtomicOutput::~AtomicOutput() { Abort(); }

bool AtomicOutput::Open(const char* targetHostPath, unsigned long* why) {
  unsigned long ignored;
  if (why == nullptr) why = &ignored;
  *why = DAI_E_CANNOT_OPEN;
  Abort();
  if (targetHostPath == nullptr || targetHostPath[0] == '\0') return false;
  if (!ResolveHostPath(targetHostPath, target_)) return false;
#if defined(_WIN32)
  // A directory or a read-only file cannot be replaced. (_access reports a
  // directory as writable, so the attributes are asked for instead.)
  const DWORD attributes = GetFileAttributesA(target_);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;
  }
#else
  struct stat st;
  if (stat(target_, &st) == 0) {
    if (S_ISDIR(st.st_mode) || access(target_, W_OK) != 0) return false;
  }
#endif
  std::FILE* stream = CreateTemp(target_, temp_);
  if (stream == nullptr) return false;
  std::setvbuf(stream, buffer_, _IOFBF, sizeof buffer_);
  file_ = File::Adopt(stream);
  if (file_ == nullptr) {
    *why = DAI_E_GENERAL;
    std::remove(temp_);
    temp_[0] = '\0';
    return false;
  }
  return true;
}

bool AtomicOutput::Commit() {
  if (file_ == nullptr) return false;
  bool ok = file_->Close();
  delete file_;
  file_ = nullptr;
  if (ok) {
#if defined(_WIN32)
    ok = MoveFileExA(temp_, target_, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    // Keep the permissions an existing target had.
    struct stat st;
    if (stat(target_, &st) == 0) {
      chmod(temp_, st.st_mode & 07777);
    } else {
      mode_t mask = umask(0);
      umask(mask);
      chmod(temp_, 0666 & ~mask);
    }
    ok = std::rename(temp_, target_) == 0;
#endif
  }
  if (!ok) std::remove(temp_);
  temp_[0] = '\0';
  return ok;
}

void AtomicOutput::Abort() {
  if (file_ != nullptr) {
    delete file_;
    file_ = nullptr;
  }
  if (temp_[0] != '\0') {
    std::remove(temp_);
    temp_[0] = '\0';
  }
}

}  // namespace dai
