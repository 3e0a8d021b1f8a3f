// An open file of the library's file layer.
//
// Hosts name files with '\' separators and expect letter case not to matter,
// as on Windows; the installed Env (env.h) resolves such names and opens the
// files. Files are always opened in binary mode; the text reader does its own
// line-end translation, so every platform reads the same bytes.
#ifndef DAI_PLATFORM_FILE_H_
#define DAI_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>

#include "platform/alloc.h"

namespace dai {

// Longest path, in bytes, that the file layer resolves (longer ones fail to
// open).
constexpr std::size_t kMaxHostPath = 4096;

// What tells an open file's contents apart from what they were: its size, the
// time it was last written (nanoseconds where the platform keeps them, else
// seconds; 0 when the file system keeps none) and, on POSIX, the file's
// identity on its device.
struct FileStamp {
  std::int64_t size = -1;
  std::int64_t modified = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp& o) const {
    return size == o.size && modified == o.modified && device == o.device && inode == o.inode;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

class File : public DaiAllocated {
 public:
  enum class Mode { kRead, kWrite };

  // Opens hostPath through the installed Env (Env::Current()->Open): for
  // binary reading, or for binary writing (created or truncated). Returns
  // null when the file cannot be opened or no memory is left; why (when not
  // null) then receives DAI_E_CANNOT_OPEN or DAI_E_GENERAL, so callers can
  // report the two apart.
  static File* Open(const char* hostPath, Mode mode, unsigned long* why = nullptr);

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;  // closes the file if still open

  // Reads up to size bytes; returns the number read (short at the end of the
  // file or on an error).
  virtual std::size_t Read(void* buffer, std::size_t size) = 0;
  // Reads a line as fgets does: at most limit - 1 bytes, up to and including
  // the first LF, then a NUL. Returns false (buffer[0] untouched) at the end of
  // the file or on an error. length (when not null) receives the number of
  // bytes stored before the NUL (NUL bytes read are counted).
  virtual bool ReadLine(char* buffer, int limit, std::size_t* length = nullptr) = 0;
  // Writes size bytes; false if not all were written.
  virtual bool Write(const void* data, std::size_t size) = 0;
  // Positions at offset bytes from the start; false on failure (negative
  // offset, error).
  virtual bool Seek(std::int64_t offset) = 0;
  // Current position, or -1 on error.
  virtual std::int64_t Tell() = 0;
  // Size of the file in bytes, or -1 on error; the position is kept.
  virtual std::int64_t Size() = 0;
  // The open file's stamp, as its file system gives it now; false on error.
  // A file system that keeps no times stamps a file by its size alone.
  virtual bool Stamp(FileStamp* stamp) {
    *stamp = FileStamp();
    stamp->size = Size();
    return stamp->size >= 0;
  }
  // Flushes and closes; false if anything written could not be stored.
  virtual bool Close() = 0;
};

}  // namespace dai

#endif  // DAI_PLATFORM_FILE_H_
