// The byte and vector helpers: every place where the library looks at many
// bytes at once goes through here, so that the fast forms live in one file
// with their plain reference beside them (word_bytes.cpp).
//
//   eight bytes at once  MarkZeroBytes, BytesBeforeNul, SameBytes,
//                        CopyShortBytes (plain C++, every target)
//   sixteen bytes, as a mask of one bit per byte (bit i for byte i)
//                        EqualMask16, AtOrBelowSpaceMask16, SeparatorMask16,
//                        DotMask16, HighMask16, SplitMask16
//
// The sixteen-byte masks use SSE2 where the compiler targets it: every x86-64
// build, and the 32-bit Windows build, which is compiled with -msse2 (see the
// top-level CMakeLists.txt). Elsewhere, and in builds with DAI_SCALAR (the
// scalar leg of CI, which runs every test and fuzzer on the references), each
// mask is its reference: a loop over the sixteen bytes. Tests compare the two
// forms byte for byte.
//
// Every Mask16 helper reads exactly sixteen bytes at each pointer it is
// given: all of them must be readable, whatever the caller makes of the bits.
#ifndef DAI_PLATFORM_WORD_BYTES_H_
#define DAI_PLATFORM_WORD_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/endian.h"

#if defined(__SSE2__) && !defined(DAI_SCALAR)
#define DAI_VECTOR_BYTES 1
#include <emmintrin.h>
#else
#define DAI_VECTOR_BYTES 0
#endif

namespace dai {

// True when the sixteen-byte masks are computed with vector instructions.
constexpr bool kVectorBytes = DAI_VECTOR_BYTES != 0;

namespace reference {
// The plain forms of the sixteen-byte masks, a byte at a time.
unsigned EqualMask16(const void* a, const void* b);
unsigned AtOrBelowSpaceMask16(const void* p);
unsigned SeparatorMask16(const void* p);
unsigned DotMask16(const void* p);
unsigned HighMask16(const void* p);
unsigned SplitMask16(const void* p);
}  // namespace reference

#if DAI_VECTOR_BYTES
namespace vector {
inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline unsigned Bits(__m128i flags) { return static_cast<unsigned>(_mm_movemask_epi8(flags)); }
inline __m128i Is(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline __m128i Separators(__m128i v) { return _mm_or_si128(Is(v, '\\'), Is(v, '/')); }
}  // namespace vector
#endif

// Bit i set where byte i of a equals byte i of b.
inline unsigned EqualMask16(const void* a, const void* b) {
#if DAI_VECTOR_BYTES
  return vector::Bits(_mm_cmpeq_epi8(vector::Load16(a), vector::Load16(b)));
#else
  return reference::EqualMask16(a, b);
#endif
}

// Bit i set where byte i (unsigned) is at or below ' ': every whitespace
// character of the text scans, a NUL and the other control characters.
inline unsigned AtOrBelowSpaceMask16(const void* p) {
#if DAI_VECTOR_BYTES
  const __m128i v = vector::Load16(p);
  return vector::Bits(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v));
#else
  return reference::AtOrBelowSpaceMask16(p);
#endif
}

// Bit i set where byte i is a path separator, '\' or '/'.
inline unsigned SeparatorMask16(const void* p) {
#if DAI_VECTOR_BYTES
  return vector::Bits(vector::Separators(vector::Load16(p)));
#else
  return reference::SeparatorMask16(p);
#endif
}

// Bit i set where byte i is '.'.
inline unsigned DotMask16(const void* p) {
#if DAI_VECTOR_BYTES
  return vector::Bits(vector::Is(vector::Load16(p), '.'));
#else
  return reference::DotMask16(p);
#endif
}

// Bit i set where byte i is 0x80 or above.
inline unsigned HighMask16(const void* p) {
#if DAI_VECTOR_BYTES
  return vector::Bits(vector::Load16(p));
#else
  return reference::HighMask16(p);
#endif
}

// Bit i set where byte i could play a part in how the path splitter splits a
// path: a separator, '.', the drive's ':' or a byte of 0x80 and above (which
// may start a double-byte character).
inline unsigned SplitMask16(const void* p) {
#if DAI_VECTOR_BYTES
  const __m128i v = vector::Load16(p);
  const __m128i marks =
      _mm_or_si128(vector::Separators(v), _mm_or_si128(vector::Is(v, '.'), vector::Is(v, ':')));
  return vector::Bits(_mm_or_si128(marks, v));  // v: its bytes of 0x80 and above
#else
  return reference::SplitMask16(p);
#endif
}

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

// ---------------------------------------------------------------------------
// Runs of path bytes, for the section encoder: common starts, last
// differences, and for paths of 16 to 64 bytes the whole path as 64-bit masks
// (bit i for byte i) built from the sixteen-byte masks above.

inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The positions of the lowest and of the highest set bit of a non-zero mask.
inline std::size_t LowestBit(std::uint64_t mask) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_ctzll(mask));
#else
  std::size_t n = 0;
  while ((mask & 1) == 0) mask >>= 1, ++n;
  return n;
#endif
}
inline std::size_t HighestBit(std::uint64_t mask) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(63 - __builtin_clzll(mask));
#else
  std::size_t n = 0;
  while (mask >>= 1) ++n;
  return n;
#endif
}

// The length of the longest common start of a (alen bytes) and b (blen):
// blocks compared while they are equal, the last one overlapping the one
// before.
inline std::size_t CommonStart(const char* a, std::size_t alen, const char* b, std::size_t blen) {
  const std::size_t n = alen < blen ? alen : blen;
  std::size_t i = 0;
  if (kHostIsLittleEndian && n >= 8) {
    for (; i + 8 <= n; i += 8) {
      const std::uint64_t x = LoadWord(a + i) ^ LoadWord(b + i);
      if (x != 0) return i + (LowestBit(x) >> 3);
    }
    if (i == n) return n;
    // The last eight bytes; those before i are known to be equal.
    const std::uint64_t x = LoadWord(a + n - 8) ^ LoadWord(b + n - 8);
    return x != 0 ? n - 8 + (LowestBit(x) >> 3) : n;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The position of the last byte in which the n bytes at a and at b differ;
// they differ in one at least.
inline std::size_t LastDifference(const char* a, const char* b, std::size_t n) {
  std::size_t i = n;
  if (kHostIsLittleEndian) {
    for (; i >= 8; i -= 8) {
      const std::uint64_t x = LoadWord(a + i - 8) ^ LoadWord(b + i - 8);
      if (x != 0) return i - 8 + (HighestBit(x) >> 3);
    }
  }
  while (a[i - 1] == b[i - 1]) --i;
  return i - 1;
}

// Characters whose place decides how the path splitter splits a path: the
// separators, the dot, the drive's ':' and the bytes that may start a
// double-byte character.
struct SplitCharacters {
  bool is[256];
};
constexpr SplitCharacters MakeSplitCharacters() {
  SplitCharacters table{};
  for (int c = 0x80; c < 256; ++c) table.is[c] = true;
  table.is[static_cast<unsigned char>('\\')] = true;
  table.is[static_cast<unsigned char>('/')] = true;
  table.is[static_cast<unsigned char>('.')] = true;
  table.is[static_cast<unsigned char>(':')] = true;
  return table;
}
constexpr SplitCharacters kSplitCharacters = MakeSplitCharacters();

// True when neither a nor b holds such a character in [from, to].
inline bool OrdinaryBetween(const char* a, const char* b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i <= to; ++i) {
    if (kSplitCharacters.is[static_cast<unsigned char>(a[i])] ||
        kSplitCharacters.is[static_cast<unsigned char>(b[i])]) {
      return false;
    }
  }
  return true;
}

// Paths of 16 to 64 characters are looked at sixteen bytes at a time, each
// byte a bit of a mask (bit i for byte i); the last sixteen bytes are read
// again where a path ends inside them, so nothing beyond a path is read.
constexpr std::size_t kShortestMarked = 16;
constexpr std::size_t kLongestMarked = 64;

// A sixteen-byte mask placed at byte at of a path.
inline std::uint64_t Bits(unsigned mask, std::size_t at) {
  return static_cast<std::uint64_t>(mask) << at;
}

// The separators, dots and bytes of 0x80 and above among the n bytes at p;
// with other (n bytes too) also *common, the length of their common start
// (else *common is left alone).
inline void MarkPath(const char* p, const char* other, std::size_t n, std::uint64_t* seps,
                     std::uint64_t* dots, std::uint64_t* high, std::size_t* common) {
  std::uint64_t s = 0, d = 0, h = 0, same = 0;
  for (std::size_t at = 0;; at += 16) {
    if (at + 16 > n) at = n - 16;
    s |= Bits(SeparatorMask16(p + at), at);
    d |= Bits(DotMask16(p + at), at);
    h |= Bits(HighMask16(p + at), at);
    if (other != nullptr) same |= Bits(EqualMask16(p + at, other + at), at);
    if (at + 16 >= n) break;
  }
  *seps = s;
  *dots = d;
  *high = h;
  if (other != nullptr) {
    const std::uint64_t differ = ~same & (n == 64 ? ~static_cast<std::uint64_t>(0)
                                                  : (static_cast<std::uint64_t>(1) << n) - 1);
    *common = differ == 0 ? n : LowestBit(differ);
  }
}

// The length of the longest common start of the n bytes at a and at b.
inline std::size_t CommonStartMarked(const char* a, const char* b, std::size_t n) {
  std::uint64_t same = 0;
  for (std::size_t at = 0;; at += 16) {
    if (at + 16 > n) at = n - 16;
    same |= Bits(EqualMask16(a + at, b + at), at);
    if (at + 16 >= n) break;
  }
  const std::uint64_t differ =
      ~same & (n == 64 ? ~static_cast<std::uint64_t>(0) : (static_cast<std::uint64_t>(1) << n) - 1);
  return differ == 0 ? n : LowestBit(differ);
}

}  // namespace dai

#endif  // DAI_PLATFORM_WORD_BYTES_H_
