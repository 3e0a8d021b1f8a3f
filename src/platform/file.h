// The library's file layer.
//
// Hosts name files with '\' separators and expect letter case not to matter,
// as on Windows. On POSIX, File::Open turns '\' into '/' and, when the exact
// path does not exist, resolves each path component by ASCII case-insensitive
// match against its directory's entries: an exact match wins; among several
// case-insensitive matches the one that sorts first byte for byte is taken, so
// the choice is the same on every run. On Windows paths are opened as given.
//
// Files are always opened in binary mode; the text reader does its own line-end
// translation, so every platform reads the same bytes. Every read and write
// passes through here, so tests can make the k-th one fail or come up short
// (file_testing.h).
#ifndef DAI_PLATFORM_FILE_H_
#define DAI_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/alloc.h"

namespace dai {

// Longest path, in bytes, that the file layer resolves (longer ones fail to
// open).
constexpr std::size_t kMaxHostPath = 4096;

// What tells an open file's contents apart from what they were: its size, the
// time it was last written (nanoseconds where the platform keeps them, else
// seconds) and, on POSIX, the file's identity on its device.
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

  // Opens hostPath for binary reading, or for binary writing (created or
  // truncated). Returns null when the file cannot be opened or no memory is
  // left; why (when not null) then receives DAI_E_CANNOT_OPEN or
  // DAI_E_GENERAL, so callers can report the two apart.
  static File* Open(const char* hostPath, Mode mode, unsigned long* why = nullptr);
  // Wraps a stream the caller opened; the File owns it from now on (and
  // closes it when no memory is left for the File).
  static File* Adopt(std::FILE* stream);

  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // closes the stream if still open

  // Reads up to size bytes; returns the number read (short at the end of the
  // file or on an error).
  std::size_t Read(void* buffer, std::size_t size);
  // Reads a line as fgets does: at most limit - 1 bytes, up to and including
  // the first LF, then a NUL. Returns false (buffer[0] untouched) at the end of
  // the file or on an error. length (when not null) receives the number of
  // bytes stored before the NUL (NUL bytes read are counted).
  bool ReadLine(char* buffer, int limit, std::size_t* length = nullptr);
  // Writes size bytes; false if not all were written.
  bool Write(const void* data, std::size_t size);
  // Positions at offset bytes from the start; false on failure (negative
  // offset, error).
  bool Seek(std::int64_t offset);
  // Current position, or -1 on error.
  std::int64_t Tell();
  // Size of the file in bytes, or -1 on error; the position is kept.
  std::int64_t Size();
  // The open file's stamp, as the file system gives it now; false on error.
  bool Stamp(FileStamp* stamp);
  // Flushes and closes; false if anything written could not be stored.
  bool Close();

 private:
  // Reads are served from a buffer of this many bytes, refilled with one
  // block read, so a line read costs a copy and the position is known
  // without asking the stream. Small, since every open file holds one (the
  // stream below buffers as well); larger reads bypass it.
  static constexpr std::size_t kReadBuffer = 4 * 1024;

  explicit File(std::FILE* stream) : stream_(stream) {}
  // Refills the read buffer (which must be used up): false at the end of the
  // file or on an error.
  bool Refill();
  // Drops unread buffered bytes, moving the stream back to the position the
  // reads had reached; false if the stream could not be moved.
  bool DropBuffer();

  std::FILE* stream_;
  std::size_t next_ = 0;  // next unread byte of buffer_
  std::size_t end_ = 0;   // bytes held in buffer_
  // Stream position of buffer_[end_], when known (-1: ask the stream).
  std::int64_t endPos_ = -1;
  unsigned char buffer_[kReadBuffer];
};

// Resolves hostPath for the local file system into out (kMaxHostPath bytes):
// on POSIX '\' becomes '/' and missing components are matched case-
// insensitively as described above; on Windows the path is copied unchanged.
// Returns false when the path is too long.
bool ResolveHostPath(const char* hostPath, char* out);

// True when hostPath (resolved as above) names an existing file.
bool HostFileExists(const char* hostPath);

// Removes the file hostPath; false if it could not be removed.
bool RemoveHostFile(const char* hostPath);

}  // namespace dai

#endif  // DAI_PLATFORM_FILE_H_
