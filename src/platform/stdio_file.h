// The File of the host's file system: a C stream with a read buffer of its
// own. Only the host Env (host_env.cpp) makes these.
#ifndef DAI_PLATFORM_STDIO_FILE_H_
#define DAI_PLATFORM_STDIO_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/file.h"

namespace dai {

class StdioFile final : public File {
 public:
  // Wraps stream (not null), which the StdioFile owns from now on. Returns
  // null when no memory is left; the stream is then closed.
  static File* Adopt(std::FILE* stream);

  ~StdioFile() override;

  std::size_t Read(void* buffer, std::size_t size) override;
  bool ReadLine(char* buffer, int limit, std::size_t* length) override;
  bool Write(const void* data, std::size_t size) override;
  bool Seek(std::int64_t offset) override;
  std::int64_t Tell() override;
  std::int64_t Size() override;
  bool Stamp(FileStamp* stamp) override;
  bool Close() override;

 private:
  // Reads are served from a buffer of this many bytes, refilled with one
  // block read, so a line read costs a copy and the position is known
  // without asking the stream. Small, since every open file holds one (the
  // stream below buffers as well); larger reads bypass it.
  static constexpr std::size_t kReadBuffer = 4 * 1024;

  explicit StdioFile(std::FILE* stream) : stream_(stream) {}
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

}  // namespace dai

#endif  // DAI_PLATFORM_STDIO_FILE_H_
