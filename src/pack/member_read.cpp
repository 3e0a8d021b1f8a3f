// Block and line reads of a pack member, undoing the XOR scrambling of the
// member's first eight bytes and stopping at the member's end.
#include "pack/member_read.h"

#include <cstring>

#include "format_config.h"
#include "pack/pack_format.h"

namespace dai {
namespace {

// Limit passed to the line read: at most 1022 characters and the NUL.
constexpr int kLineLimit = kMemberLineBuffer - 1;

// Bytes of the member left from stream position pos on: none at or beyond the
// member's end. A position before the member's start counts the bytes up to
// the member's end, which are read as stored.
std::uint64_t BytesLeft(std::int64_t pos, std::uint32_t memberStart, std::uint32_t memberSize) {
  const std::uint64_t end = static_cast<std::uint64_t>(memberStart) + memberSize;
  const std::uint64_t here = static_cast<std::uint64_t>(pos);
  return here < end ? end - here : 0;
}

// Number of bytes, of length read at member offset off, that lie at member
// offsets 0 to 7.
std::uint32_t ScrambledCount(std::uint64_t length, std::uint32_t off) {
  const std::uint32_t room = kScrambledBytes - (off < kScrambledBytes ? off : kScrambledBytes);
  return length < room ? static_cast<std::uint32_t>(length) : room;
}

void Descramble(unsigned char* bytes, std::uint32_t n, std::uint32_t off) {
  for (std::uint32_t i = 0; i < n; ++i) bytes[i] ^= MemberKeyByte(off + i);
}

// True when the line read that began at stream position start and stored
// line (length bytes up to its first NUL) stopped neither after a line end nor
// at limit - 1 bytes. Its length alone does not tell (a NUL byte may stand
// inside the line), so the position is asked when the text does not end in a
// line end.
bool StoppedShort(const char* line, std::size_t length, File* stream, std::int64_t start,
                  int limit) {
  if (length > 0 && line[length - 1] == '\n') return false;
  if (length + 1 == static_cast<std::size_t>(limit)) return false;
  const std::int64_t consumed = stream->Tell() - start;
  if (consumed <= 0 || consumed > limit - 1) return true;
  return consumed != limit - 1 && line[consumed - 1] != '\n';
}

}  // namespace

std::uint32_t ReadMember(void* buffer, std::uint32_t elementSize, std::uint32_t count, File* stream,
                         std::uint32_t memberStart, std::uint32_t memberSize, bool descramble) {
  if (buffer == nullptr || stream == nullptr || elementSize == 0 || count == 0) return 0;
  const std::int64_t pos = stream->Tell();
  if (pos < 0) return 0;
  const std::uint32_t off = static_cast<std::uint32_t>(pos) - memberStart;

  std::uint64_t want = static_cast<std::uint64_t>(elementSize) * count;
  const std::uint64_t left = BytesLeft(pos, memberStart, memberSize);
  if (want > left) want = left;
  if (want == 0) return 0;
  const std::size_t got = stream->Read(buffer, static_cast<std::size_t>(want));
  const std::uint32_t whole = static_cast<std::uint32_t>(got / elementSize);

  if (descramble) {
    const std::uint64_t counted = static_cast<std::uint64_t>(whole) * elementSize;
    Descramble(static_cast<unsigned char*>(buffer), ScrambledCount(counted, off), off);
  }
  return whole;
}

char* ReadMemberLine(char* line, File* stream, std::uint32_t memberStart, std::uint32_t memberSize,
                     bool descramble, bool* readFailed, std::size_t* length) {
  if (length != nullptr) *length = 0;
  line[0] = '\0';
  if (stream == nullptr) return line;
  std::int64_t pos = stream->Tell();
  if (pos < 0) return line;
  // Key bytes are counted from the offset at entry, also for a line that
  // follows skipped ones.
  const std::uint32_t off = static_cast<std::uint32_t>(pos) - memberStart;

  std::size_t len = 0;
  for (;;) {
    const std::uint64_t left = BytesLeft(pos, memberStart, memberSize);
    if (left == 0) return line;
    const int limit =
        left + 1 < static_cast<std::uint64_t>(kLineLimit) ? static_cast<int>(left + 1) : kLineLimit;
    // At the end of the file (or on an error) the buffer keeps its NUL. Bytes
    // of the member remain, so a read that gives nothing, or stops before a
    // line end and before the limit (which the member's end lies within),
    // failed.
    std::size_t stored = 0;
    const bool read = stream->ReadLine(line, limit, &stored);
    if (read) {
      // The string ends at the first NUL byte read, if any.
      const void* nul = std::memchr(line, '\0', stored);
      len =
          nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - line) : stored;
    }
    if (!read || StoppedShort(line, len, stream, pos, limit)) {
      line[0] = '\0';
      if (readFailed != nullptr) *readFailed = true;
      return line;
    }
    // The tests look at the bytes as stored.
    if ((line[0] == '\r' && line[1] == '\n') || line[0] == ';') {
      line[0] = '\0';
      pos = stream->Tell();
      if (pos < 0) return line;
      continue;
    }
    if (line[0] == '\0') return line;
    break;
  }

  if (len >= 2 && line[len - 2] == '\r' && line[len - 1] == '\n') {
    len -= 2;
    line[len] = '\0';
  }
  if (descramble) Descramble(reinterpret_cast<unsigned char*>(line), ScrambledCount(len, off), off);
  if (length != nullptr) *length = len;
  return line;
}

}  // namespace dai
