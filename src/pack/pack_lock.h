// The lock that keeps two pack writers off one pack: an exclusive lock on a
// file beside the pack's data file, named after it with ".lock" appended.
//
// On POSIX the file is locked with flock and removed on release; a writer
// that dies holding it leaves at most an unlocked file, which the next writer
// takes over (the system drops the lock of a process that ends). On Windows
// the file is opened without sharing and deleted when its handle closes.
// Readers (hosts, list, verify) take no lock.
#ifndef DAI_PACK_PACK_LOCK_H_
#define DAI_PACK_PACK_LOCK_H_

#include <string>

namespace dai {

class PackLock {
 public:
  enum class Result { kHeld, kBusy, kFailed };

  PackLock() = default;
  PackLock(const PackLock&) = delete;
  PackLock& operator=(const PackLock&) = delete;
  ~PackLock() { Release(); }

  // Takes the lock of the pack whose data file is dataPath (a local path,
  // already resolved). kBusy: another process holds it; kFailed: the lock
  // file cannot be created. Does not wait.
  Result Acquire(const std::string& dataPath);
  // Removes the lock file and drops the lock (nothing when not held).
  void Release();
  // The lock file's path for messages ("hero.mpq.lock").
  const std::string& path() const { return path_; }

  // The lock file that belongs to dataPath.
  static std::string PathFor(const std::string& dataPath) { return dataPath + ".lock"; }

 private:
  std::string path_;
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace dai

#endif  // DAI_PACK_PACK_LOCK_H_
