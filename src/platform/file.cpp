#include "platform/file.h"

#include <cstring>

#include "dai/DaiResult.h"
#include "platform/ascii_case.h"
#include "platform/file_testing.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dai {
namespace {

long g_readCalls = 0;
long g_writeCalls = 0;
long g_readFaultAt = 0;
long g_writeFaultAt = 0;
testing::IoFault g_readFault = testing::IoFault::kNone;
testing::IoFault g_writeFault = testing::IoFault::kNone;
bool g_faultReached = false;

// The fault to apply to the read (write) call being made now, if any.
testing::IoFault NextFault(long& calls, long faultAt, testing::IoFault fault) {
  ++calls;
  if (faultAt != 0 && calls == faultAt && fault != testing::IoFault::kNone) {
    g_faultReached = true;
    return fault;
  }
  return testing::IoFault::kNone;
}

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

}  // namespace

bool ResolveHostPath(const char* hostPath, char* out) {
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

bool HostFileExists(const char* hostPath) {
  if (hostPath == nullptr) return false;
  char path[kMaxHostPath];
  if (!ResolveHostPath(hostPath, path)) return false;
#if defined(_WIN32)
  return _access(path, 0) == 0;
#else
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
#endif
}

bool RemoveHostFile(const char* hostPath) {
  if (hostPath == nullptr) return false;
  char path[kMaxHostPath];
  if (!ResolveHostPath(hostPath, path)) return false;
  return std::remove(path) == 0;
}

File* File::Open(const char* hostPath, Mode mode, unsigned long* why) {
  unsigned long ignored;
  if (why == nullptr) why = &ignored;
  *why = DAI_E_CANNOT_OPEN;
  if (hostPath == nullptr) return nullptr;
  char path[kMaxHostPath];
  if (!ResolveHostPath(hostPath, path)) return nullptr;
  std::FILE* stream = std::fopen(path, mode == Mode::kRead ? "rb" : "wb");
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
  File* file = Adopt(stream);
  if (file == nullptr) *why = DAI_E_GENERAL;
  return file;
}

File* File::Adopt(std::FILE* stream) {
  if (stream == nullptr) return nullptr;
  File* file = new (std::nothrow) File(stream);
  if (file == nullptr) std::fclose(stream);
  return file;
}

File::~File() {
  if (stream_ != nullptr) std::fclose(stream_);
}

bool File::Refill() {
  if (endPos_ < 0) endPos_ = static_cast<std::int64_t>(std::ftell(stream_));
  next_ = 0;
  end_ = std::fread(buffer_, 1, kReadBuffer, stream_);
  if (endPos_ >= 0) endPos_ += static_cast<std::int64_t>(end_);
  return end_ != 0;
}

bool File::DropBuffer() {
  if (next_ == end_) return true;
  const std::int64_t here = Tell();
  if (here < 0 || std::fseek(stream_, static_cast<long>(here), SEEK_SET) != 0) return false;
  next_ = end_ = 0;
  endPos_ = here;
  return true;
}

std::size_t File::Read(void* buffer, std::size_t size) {
  switch (NextFault(g_readCalls, g_readFaultAt, g_readFault)) {
    case testing::IoFault::kFail:
      return 0;
    case testing::IoFault::kShort:
      size /= 2;
      break;
    case testing::IoFault::kNone:
      break;
  }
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

bool File::ReadLine(char* buffer, int limit, std::size_t* length) {
  switch (NextFault(g_readCalls, g_readFaultAt, g_readFault)) {
    case testing::IoFault::kFail:
      return false;
    case testing::IoFault::kShort:
      if (limit > 2) limit /= 2;
      break;
    case testing::IoFault::kNone:
      break;
  }
  // As fgets: at most limit - 1 bytes, up to and including the first LF.
  if (limit <= 0) return false;
  const std::size_t room = static_cast<std::size_t>(limit) - 1;
  std::size_t n = 0;
  while (n < room) {
    if (next_ == end_ && !Refill()) {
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
  if (n == 0 && room != 0) return false;
  buffer[n] = '\0';
  if (length != nullptr) *length = n;
  return true;
}

bool File::Write(const void* data, std::size_t size) {
  switch (NextFault(g_writeCalls, g_writeFaultAt, g_writeFault)) {
    case testing::IoFault::kFail:
      return false;
    case testing::IoFault::kShort:
      if (!DropBuffer()) return false;
      endPos_ = -1;
      std::fwrite(data, 1, size / 2, stream_);
      return false;
    case testing::IoFault::kNone:
      break;
  }
  if (!DropBuffer()) return false;
  endPos_ = -1;
  return std::fwrite(data, 1, size, stream_) == size;
}

bool File::Seek(std::int64_t offset) {
  if (offset < 0 || offset > 0x7FFFFFFF) return false;
  if (std::fseek(stream_, static_cast<long>(offset), SEEK_SET) != 0) {
    // The stream stays where it was: so do the buffered bytes.
    return false;
  }
  next_ = end_ = 0;
  endPos_ = offset;
  return true;
}

std::int64_t File::Tell() {
  if (endPos_ < 0) {
    const std::int64_t here = static_cast<std::int64_t>(std::ftell(stream_));
    if (here < 0 || next_ == end_) return here;
    endPos_ = here;
  }
  return endPos_ - static_cast<std::int64_t>(end_ - next_);
}

std::int64_t File::Size() {
  long here = std::ftell(stream_);
  if (here < 0 || std::fseek(stream_, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(stream_);
  std::fseek(stream_, here, SEEK_SET);
  return static_cast<std::int64_t>(size);
}

bool File::Stamp(FileStamp* stamp) {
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

bool File::Close() {
  if (stream_ == nullptr) return true;
  bool ok = NextFault(g_writeCalls, g_writeFaultAt, g_writeFault) == testing::IoFault::kNone;
  next_ = end_ = 0;
  endPos_ = -1;
  ok = (std::fflush(stream_) == 0) && ok;
  ok = (std::ferror(stream_) == 0) && ok;
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  return ok;
}

namespace testing {

void FailReadAt(long k, IoFault fault) {
  g_readCalls = 0;
  g_readFaultAt = k;
  g_readFault = fault;
  g_faultReached = false;
}

void FailWriteAt(long k, IoFault fault) {
  g_writeCalls = 0;
  g_writeFaultAt = k;
  g_writeFault = fault;
  g_faultReached = false;
}

void ResetIoFaults() {
  FailReadAt(0, IoFault::kNone);
  FailWriteAt(0, IoFault::kNone);
}

long ReadCallCount() { return g_readCalls; }
long WriteCallCount() { return g_writeCalls; }
bool IoFaultReached() { return g_faultReached; }

}  // namespace testing
}  // namespace dai
