// Byte tests on eight bytes at once, for the scanners that look for a NUL
// (or another byte) in short strings without a call per string.
#ifndef DAI_PLATFORM_WORD_BYTES_H_
#define DAI_PLATFORM_WORD_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/endian.h"

namespace dai {

constexpr std::uint64_t kByteOnes = 0x0101010101010101ull;
constexpr std::uint64_t kByteHighs = 0x8080808080808080ull;

// The high bit of each byte of w that is 0 is set; bytes above the lowest
// zero byte may be marked too (a borrow), so only the lowest mark is exact.
inline std::uint64_t MarkZeroBytes(std::uint64_t w) { return (w - kByteOnes) & ~w & kByteHighs; }

// The position (0 to 7, from the least significant byte) of the lowest byte
// of marks whose high bit is set; marks is not 0.
inline int LowestMarkedByte(std::uint64_t marks) {
#if defined(__GNUC__)
  return __builtin_ctzll(marks) / 8;
#else
  int i = 0;
  while ((marks & 0x80) == 0) {
    marks >>= 8;
    ++i;
  }
  return i;
#endif
}

// The number of bytes at s before the first NUL within len bytes (len when
// there is none). Strings of 8 to 64 bytes are tested a word at a time
// without a call, the last word overlapping the one before, and the first
// word with a NUL tells where; others go to memchr.
inline std::size_t BytesBeforeNul(const void* s, std::size_t len) {
  const unsigned char* bytes = static_cast<const unsigned char*>(s);
  if (len < 8 || len > 64) {
    const void* nul = std::memchr(bytes, '\0', len);
    return nul == nullptr
               ? len
               : static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes);
  }
  for (std::size_t i = 0; i + 8 < len; i += 8) {
    const std::uint64_t marks = MarkZeroBytes(LoadLE64(bytes + i));
    if (marks != 0) return i + static_cast<std::size_t>(LowestMarkedByte(marks));
  }
  // The bytes of the last word that the one before covered hold no NUL.
  const std::uint64_t marks = MarkZeroBytes(LoadLE64(bytes + len - 8));
  return marks == 0 ? len : len - 8 + static_cast<std::size_t>(LowestMarkedByte(marks));
}

// memcmp(a, b, len) == 0 for the short strings of the tables and the parts
// of paths, without a call: whole words, the last one overlapping the one
// before.
inline bool SameBytes(const char* a, const char* b, std::size_t len) {
  if (len >= 8) {
    std::uint64_t x, y;
    for (std::size_t i = 0; i + 8 < len; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    std::memcpy(&x, a + len - 8, 8);
    std::memcpy(&y, b + len - 8, 8);
    return x == y;
  }
  if (len >= 4) {
    std::uint32_t x, y, u, v;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    std::memcpy(&u, a + len - 4, 4);
    std::memcpy(&v, b + len - 4, 4);
    return x == y && u == v;
  }
  for (std::size_t i = 0; i < len; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// memcpy(to, from, len) for the short strings of the tables, without a call
// up to 32 bytes: two words (of 16, 8 or 4 bytes) that overlap in the middle,
// so nothing outside the len bytes is read or written.
inline void CopyShortBytes(void* to, const void* from, std::size_t len) {
  unsigned char* d = static_cast<unsigned char*>(to);
  const unsigned char* s = static_cast<const unsigned char*>(from);
  if (len > 32) {
    std::memcpy(d, s, len);
  } else if (len >= 16) {
    unsigned char a[16], b[16];
    std::memcpy(a, s, 16);
    std::memcpy(b, s + len - 16, 16);
    std::memcpy(d, a, 16);
    std::memcpy(d + len - 16, b, 16);
  } else if (len >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + len - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + len - 8, &b, 8);
  } else if (len >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + len - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + len - 4, &b, 4);
  } else {
    for (std::size_t i = 0; i < len; ++i) d[i] = s[i];
  }
}

}  // namespace dai

#endif  // DAI_PLATFORM_WORD_BYTES_H_
