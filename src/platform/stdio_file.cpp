/*
 * Serves reads from a private block buffer over a C stream, and passes writes, seeks and size
 * queries to the stream itself. The stream runs ahead of the caller by the unread bytes, so the
 * caller's position is endPos_ less end_ - next_. Read and ReadLine drain the buffer and refill it
 * when empty; Write first moves the stream back over unread bytes, and a successful Seek discards
 * them.
 */
#include "platform/stdio_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>
#include <new>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace dai {

File* StdioFile::Adopt(std::FILE* stream) {
  if (stream == nullptr) return nullptr;
  File* file = new (std::nothrow) StdioFile(stream);
  if (file == nullptr) std::fclose(stream);
  return file;
}

StdioFile::~StdioFile() {
  if (stream_ != nullptr) std::fclose(stream_);
}

bool StdioFile::Refill() {
  // Asked before the read, then kept current by adding byte counts; if ftell fails, endPos_ stays
  // negative and the next refill asks again.
  if (endPos_ < 0) endPos_ = static_cast<std::int64_t>(std::ftell(stream_));
  next_ = 0;
  end_ = std::fread(buffer_, 1, kReadBuffer, stream_);
  if (endPos_ >= 0) endPos_ += static_cast<std::int64_t>(end_);
  return end_ != 0;
}

bool StdioFile::DropBuffer() {
  if (next_ == end_) return true;
  // With 4096 bytes buffered from offset 0 and 100 of them consumed, Tell gives 4096 - 3996 = 100,
  // and the stream goes back there.
  const std::int64_t here = Tell();
  if (here < 0 || std::fseek(stream_, static_cast<long>(here), SEEK_SET) != 0) return false;
  next_ = end_ = 0;
  endPos_ = here;
  return true;
}

std::size_t StdioFile::Read(void* buffer, std::size_t size) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    if (next_ == end_) {
      if (size - done >= kReadBuffer) {
        // A large read goes straight into the caller's buffer.
        if (endPos_ < 0) endPos_ = static_cast<std::int64_t>(std::ftell(stream_));
        const std::size_t got = std::fread(out + done, 1, size - done, stream_);
        if (endPos_ >= 0) endPos_ += static_cast<std::int64_t>(got);
        done += got;
        // A short fread means end of file or an error, so another round would gain nothing.
        break;
      }
      if (!Refill()) break;
    }
    std::size_t take = end_ - next_;
    if (take > size - done) take = size - done;
    std::memcpy(out + done, buffer_ + next_, take);
    next_ += take;
    done += take;
  }
  return done;
}

bool StdioFile::ReadLine(char* buffer, int limit, std::size_t* length) {
  // As fgets: at most limit - 1 bytes, up to and including the first LF.
  if (limit <= 0) return false;
  const std::size_t room = static_cast<std::size_t>(limit) - 1;
  std::size_t n = 0;
  while (n < room) {
    if (next_ == end_ && !Refill()) {
      // An error fails the call even after bytes were copied, leaving them without a NUL; plain
      // end of file keeps an unterminated last line.
      if (std::ferror(stream_) != 0) return false;
      break;
    }
    std::size_t take = end_ - next_;
    if (take > room - n) take = room - n;
    const unsigned char* from = buffer_ + next_;
    const void* lf = std::memchr(from, '\n', take);
    if (lf != nullptr)
      take = static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - from) + 1;
    std::memcpy(buffer + n, from, take);
    next_ += take;
    n += take;
    if (lf != nullptr) break;
  }
  // Nothing read despite room means end of file; a limit of 1 leaves no room and yields an empty
  // string with true.
  if (n == 0 && room != 0) return false;
  buffer[n] = '\0';
  if (length != nullptr) *length = n;
  return true;
}

bool StdioFile::Write(const void* data, std::size_t size) {
  if (!DropBuffer()) return false;
  // The write moves the stream without being counted here, so Tell must ask it again.
  endPos_ = -1;
  return std::fwrite(data, 1, size, stream_) == size;
}

bool StdioFile::Seek(std::int64_t offset) {
  // The upper bound keeps the cast to long exact where long has 32 bits.
  if (offset < 0 || offset > 0x7FFFFFFF) return false;
  if (std::fseek(stream_, static_cast<long>(offset), SEEK_SET) != 0) {
    // The stream stays where it was: so do the buffered bytes.
    return false;
  }
  next_ = end_ = 0;
  endPos_ = offset;
  return true;
}

std::int64_t StdioFile::Tell() {
  if (endPos_ < 0) {
    const std::int64_t here = static_cast<std::int64_t>(std::ftell(stream_));
    if (here < 0 || next_ == end_) return here;
    endPos_ = here;
  }
  return endPos_ - static_cast<std::int64_t>(end_ - next_);
}

std::int64_t StdioFile::Size() {
  // This is the stream's position, past any buffered bytes, not the caller's: going back to it
  // keeps endPos_ and the buffer valid.
  long here = std::ftell(stream_);
  if (here < 0 || std::fseek(stream_, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(stream_);
  std::fseek(stream_, here, SEEK_SET);
  return static_cast<std::int64_t>(size);
}

bool StdioFile::Stamp(FileStamp* stamp) {
  if (stream_ == nullptr) return false;
#if defined(_WIN32)
  struct _stat64 st;
  if (_fstat64(_fileno(stream_), &st) != 0) return false;
  stamp->size = static_cast<std::int64_t>(st.st_size);
  stamp->modified = static_cast<std::int64_t>(st.st_mtime);
  stamp->device = 0;
  stamp->inode = 0;
#else
  struct stat st;
  if (fstat(fileno(stream_), &st) != 0) return false;
  stamp->size = static_cast<std::int64_t>(st.st_size);
  stamp->modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp->device = static_cast<std::uint64_t>(st.st_dev);
  stamp->inode = static_cast<std::uint64_t>(st.st_ino);
#endif
  return true;
}

bool StdioFile::Close() {
  if (stream_ == nullptr) return true;
  next_ = end_ = 0;
  endPos_ = -1;
  bool ok = std::fflush(stream_) == 0;
  ok = (std::ferror(stream_) == 0) && ok;
  // fclose stands first in the condition so that it runs even when ok is already false; ferror had
  // to be read before it, while the stream still existed.
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  return ok;
}

}  // namespace dai
