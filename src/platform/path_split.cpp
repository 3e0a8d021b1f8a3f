#include "platform/path_split.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "platform/endian.h"

namespace dai {
namespace {

// Copies [begin, end) into out, cut to 255 characters, NUL-terminated.
// Returns the length copied.
std::size_t CopyPart(const char* begin, const char* end, char* out) {
  std::size_t n = static_cast<std::size_t>(end - begin);
  if (n > kPartCapacity - 1) n = kPartCapacity - 1;
  std::memcpy(out, begin, n);
  out[n] = '\0';
  return n;
}

constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// Eight bytes of text as a little-endian word: byte i of the text is bits
// 8i to 8i + 7.
inline std::uint64_t LoadWord(const char* p) {
  if (kHostIsLittleEndian) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  }
  return LoadLE64(reinterpret_cast<const unsigned char*>(p));
}

// The high bit of each byte of word that equals c, and no other bit.
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (kEveryByte * c);
  return ~(((x & kLowBits) + kLowBits) | x | kLowBits);
}

// The byte position (0 to 7, in memory order) of the last flagged byte of a
// non-zero mask of BytesEqual.
inline std::size_t LastFlagged(std::uint64_t mask) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(63 - __builtin_clzll(mask)) >> 3;
#else
  std::size_t n = 0;
  while (mask >>= 8) ++n;
  return n;
#endif
}

// The last separator ('\\' or '/') and the last dot of [begin, end), found
// eight bytes at a time from the end: the scan for them stops at the word that
// holds the last separator (a dot before it plays no part), and the bytes
// before are only tested for high bits. Either is left null when there is
// none. False when a byte is 0x80 or above: only such a byte can start a
// double-byte character, and then the bytes must be stepped through one by
// one.
bool FindMarksWithoutHighBytes(const char* begin, const char* end, const char** lastSep,
                               const char** lastDot) {
  const std::size_t total = static_cast<std::size_t>(end - begin);
  const char* sep = nullptr;
  const char* dot = nullptr;
  std::uint64_t high = 0;
  const char* q = end;  // [begin, q) is still to be read
  while (q != begin) {
    const std::size_t left = static_cast<std::size_t>(q - begin);
    std::uint64_t word;
    if (left >= 8) {
      q -= 8;
      word = LoadWord(q);
    } else if (total >= 8) {
      // The first eight bytes, those already seen masked off as NUL, which
      // matches nothing.
      q = begin;
      word = LoadWord(q) & ((static_cast<std::uint64_t>(1) << (8 * left)) - 1);
    } else {
      q = begin;
      word = 0;
      for (std::size_t i = 0; i < left; ++i) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(q[i])) << (8 * i);
      }
    }
    high |= word;
    const std::uint64_t dots = BytesEqual(word, '.');
    if (dot == nullptr && dots != 0) dot = q + LastFlagged(dots);
    const std::uint64_t seps = BytesEqual(word, '\\') | BytesEqual(word, '/');
    if (seps != 0) {
      sep = q + LastFlagged(seps);
      break;
    }
  }
  for (; q - begin >= 8; q -= 8) high |= LoadWord(q - 8);
  if (q != begin) {
    // Fewer than eight bytes left at the start: the first eight bytes (read
    // again in part) when the path has them.
    if (total >= 8) {
      high |= LoadWord(begin);
    } else {
      for (const char* r = begin; r != q; ++r) high |= static_cast<unsigned char>(*r);
    }
  }
  if ((high & kHighBits) != 0) return false;
  *lastSep = sep;
  *lastDot = dot;
  return true;
}

}  // namespace

void FindPathSpans(const char* path, PathSpans* spans) {
  FindPathSpans(path, std::strlen(path), spans);
}

void FindPathSpans(const char* path, std::size_t length, PathSpans* spans) {
  const char* p = path;
  spans->drive = 0;
  if (p[0] != '\0' && p[1] == ':') {
    p += 2;
    spans->drive = 2;
  }

  const char* lastSep = nullptr;
  const char* lastDot = nullptr;
  const char* end = path + length;
  if (!FindMarksWithoutHighBytes(p, end, &lastSep, &lastDot)) {
    lastSep = nullptr;
    lastDot = nullptr;
    // One scan that steps over double-byte characters whole, noting the last
    // separator and the last dot.
    for (const char* q = p; q != end;) {
      unsigned char c = static_cast<unsigned char>(*q);
      if (IsLeadByte(c) && q + 1 != end) {
        q += 2;
        continue;
      }
      if (c == '\\' || c == '/') {
        lastSep = q;
      } else if (c == '.') {
        lastDot = q;
      }
      ++q;
    }
  }
  const char* name = (lastSep != nullptr) ? lastSep + 1 : p;
  spans->dir = p;
  spans->dirLength = static_cast<std::size_t>(name - p);
  spans->stem = name;
  if (lastDot != nullptr && lastDot >= name) {
    spans->stemLength = static_cast<std::size_t>(lastDot - name);
    spans->ext = lastDot;
    spans->extLength = static_cast<std::size_t>(end - lastDot);
  } else {
    spans->stemLength = static_cast<std::size_t>(end - name);
    spans->ext = end;
    spans->extLength = 0;
  }
  spans->whole = static_cast<std::size_t>(end - path);
}

void SplitPath(const char* path, PathParts* parts) {
  parts->drive[0] = parts->dir[0] = parts->stem[0] = parts->ext[0] = '\0';
  if (path == nullptr) return;

  PathSpans spans;
  FindPathSpans(path, &spans);
  if (spans.drive != 0) {
    parts->drive[0] = path[0];
    parts->drive[1] = ':';
    parts->drive[2] = '\0';
  }
  CopyPart(spans.dir, spans.dir + spans.dirLength, parts->dir);
  CopyPart(spans.stem, spans.stem + spans.stemLength, parts->stem);
  CopyPart(spans.ext, spans.ext + spans.extLength, parts->ext);
}

}  // namespace dai
