/*
 * Takes and drops a pack's lock file, with one implementation for Windows and one for POSIX.
 * Acquire first releases what the object holds, then stores the path and makes its attempt without
 * waiting. The handle or descriptor is kept only on success, which is how Release knows whether
 * there is anything to drop.
 */
#include "pack/pack_lock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace dai {

#if defined(_WIN32)

PackLock::Result PackLock::Acquire(const std::string& dataPath) {
  Release();
  path_ = PathFor(dataPath);
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Windows also answers access denied while a file's deletion is pending.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? Result::kBusy
                                                                            : Result::kFailed;
  }
  handle_ = h;
  return Result::kHeld;
}

void PackLock::Release() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

#else

PackLock::Result PackLock::Acquire(const std::string& dataPath) {
  Release();
  path_ = PathFor(dataPath);
  // A holder removes the file before it lets go, so the file that was locked
  // may no longer be the one under the name: then try the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Result::kFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Read before close, which may change errno.
      const bool busy = errno == EWOULDBLOCK;
      close(fd);
      return busy ? Result::kBusy : Result::kFailed;
    }
    struct stat held;
    struct stat named;
    // Without this match, one writer could lock an unlinked file while another locks its
    // replacement.
    if (fstat(fd, &held) == 0 && stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return Result::kHeld;
    }
    close(fd);
  }
  return Result::kBusy;
}

void PackLock::Release() {
  if (fd_ < 0) return;
  // Unlinking while still locked keeps the name of a later holder's file from being removed.
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

#endif

}  // namespace dai
