// Byte tests on eight bytes at once, for the scanners that look for a NUL
// (or another byte) in short strings without a call per string.
#ifndef DAI_PLATFORM_WORD_BYTES_H_
#define DAI_PLATFORM_WORD_BYTES_H_

#include <cstdint>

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

}  // namespace dai

#endif  // DAI_PLATFORM_WORD_BYTES_H_
