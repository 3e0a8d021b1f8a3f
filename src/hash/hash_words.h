// The words of a name as NameHash mixes them, and the mix itself: the parts
// the scalar forms (name_hash.cpp) and the vector form
// (name_hash_avx2.cpp) share. Internal to the hash module.
#ifndef DAI_HASH_HASH_WORDS_H_
#define DAI_HASH_HASH_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/name_hash.h"
#include "platform/endian.h"
#include "platform/word_bytes.h"

// The vector form of the batch hash: GCC and Clang on x86 (the 32-bit
// Windows build included), chosen at run time where the processor has AVX2;
// builds with DAI_SCALAR keep to the scalar form.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(DAI_SCALAR)
#define DAI_NAME_HASH_AVX2 1
#else
#define DAI_NAME_HASH_AVX2 0
#endif

namespace dai {
namespace hash_words {

constexpr std::uint32_t kEndWord1 = 0x9BE74448u;
constexpr std::uint32_t kEndWord2 = 0x66F42C48u;
constexpr std::uint32_t kStartA = 0x37A8470Eu;
constexpr std::uint32_t kStartB = 0x7758B42Bu;
constexpr std::uint32_t kStartR = 0xF4FA8928u;
constexpr std::uint32_t kMaskBase = 0x267B0B11u;
constexpr std::uint32_t kSetA = 0x02040801u;
constexpr std::uint32_t kKeepA = 0xBFEF7FDFu;
constexpr std::uint32_t kSetB = 0x00804021u;
constexpr std::uint32_t kKeepB = 0x7DFEFBFFu;

constexpr int kNameBytes = 256;     // 64 words
constexpr int kMostWords = 64 + 2;  // name words and the two end words

// Each byte as normalised: a-z upper-cased, '/' turned into '\\', every other
// byte kept.
struct ByteMap {
  unsigned char to[256];
  constexpr ByteMap() : to() {
    for (int c = 0; c < 256; ++c) {
      to[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 0x20 : c == '/' ? '\\' : c);
    }
  }
};
constexpr ByteMap kByteMap;

// The rotating mask depends only on the position of the word being mixed,
// so it is computed once: kMasks.at[i] is the mask word i is mixed with.
struct Masks {
  std::uint32_t at[kMostWords];
  constexpr Masks() : at() {
    std::uint32_t r = kStartR;
    for (int i = 0; i < kMostWords; ++i) {
      r = (r << 1) | (r >> 31);
      at[i] = kMaskBase ^ r;
    }
  }
};
constexpr Masks kMasks;

// The two accumulators, mixed one word at a time. The carry folds are
// written without branches: their outcome is as good as random, and a
// mispredicted branch costs more than the whole mix.
struct Mixer {
  std::uint32_t a = kStartA;
  std::uint32_t b = kStartB;

  // Mixes w, the word at position i.
  void Mix(std::uint32_t w, int i) {
    const std::uint32_t t = kMasks.at[i];
    a ^= w;
    b ^= w;
    const std::uint32_t m1 = ((t + b) | kSetA) & kKeepA;
    const std::uint32_t m2 = ((t + a) | kSetB) & kKeepB;

    // A: low + high + (1 when high is not 0), and a carry out of 32 bits
    // folded back as 1.
    std::uint64_t product = static_cast<std::uint64_t>(a) * m1;
    std::uint32_t q = static_cast<std::uint32_t>(product >> 32);
    std::uint64_t s = (product & 0xFFFFFFFFu) + q + (q != 0 ? 1u : 0u);
    a = static_cast<std::uint32_t>(s) + static_cast<std::uint32_t>(s >> 32);

    // B: low + 2 * high, and a carry out of 32 bits (of any size) folded
    // back as 2.
    product = static_cast<std::uint64_t>(b) * m2;
    q = static_cast<std::uint32_t>(product >> 32);
    s = (product & 0xFFFFFFFFu) + 2ull * q;
    b = static_cast<std::uint32_t>(s) + ((s >> 32) != 0 ? 2u : 0u);
  }
};

// Reads the normalised form of name (at most kNameBytes bytes) as
// little-endian words into words, the last one padded with NUL bytes, and
// appends the two end words; returns the number of words. Of a pair of
// backslashes the first goes and the second counts as taken. No normalised
// byte is NUL, so no name word is 0: the words end where the text does. No
// byte beyond the name's NUL is read. The words are built in a register and
// stored whole, so reading them back costs no stall.
inline int NormalWords(const char* name, std::uint32_t* words) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  int n = 0;
  std::uint32_t word = 0;
  int shift = 0;
  for (int o = 0; o < kNameBytes && *p != 0; ++o) {
    const unsigned char c = *p++;
    if (c == '\\' && *p == '\\') ++p;
    word |= static_cast<std::uint32_t>(kByteMap.to[c]) << shift;
    shift += 8;
    if (shift == 32) {
      words[n++] = word;
      word = 0;
      shift = 0;
    }
  }
  if (shift != 0) words[n++] = word;
  words[n++] = kEndWord1;
  words[n++] = kEndWord2;
  return n;
}

// NormalWords for a name at the start of a slot of kNameSlotBytes readable
// bytes, eight bytes at a time: the name's NUL is found, a-z upper-cased and
// '/' turned into '\\' in all eight at once. A name with a backslash (whose
// pairs need the byte-wise rules) is left to NormalWords.
inline int SlotWords(const char* slot, std::uint32_t* words) {
  constexpr std::uint64_t kOnes = kByteOnes;
  constexpr std::uint64_t kHighs = kByteHighs;
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(slot);
  int length = kNameBytes;
  int n = 0;
  for (int o = 0; o < kNameBytes; o += 8) {
    std::uint64_t x = LoadLE64(p + o);
    const std::uint64_t nul = MarkZeroBytes(x);  // exact for the first NUL
    int bytes = 8;
    if (nul != 0) {
      bytes = LowestMarkedByte(nul);
      x &= bytes == 0 ? 0 : ~0ull >> (64 - 8 * bytes);
    }
    const std::uint64_t y = x ^ (kOnes * '\\');
    if (((y - kOnes) & ~y & kHighs) != 0) {
      // The byte-wise rules, on a copy that ends at the slot's end.
      char name[kNameSlotBytes + 1];
      std::memcpy(name, slot, kNameSlotBytes);
      name[kNameSlotBytes] = '\0';
      return NormalWords(name, words);
    }
    // Bytes below 0x80 from 'a' to 'z' lose 0x20; bytes equal to '/' gain
    // 0x2D (giving '\\'). No sum carries into the next byte.
    const std::uint64_t h = x & kLows;
    const std::uint64_t lower =
        (h + kOnes * (0x80 - 'a')) & ~(h + kOnes * (0x80 - 'z' - 1)) & ~x & kHighs;
    x -= lower >> 2;
    const std::uint64_t z = x ^ (kOnes * '/');
    const std::uint64_t slash = ~(((z & kLows) + kLows) | z) & kHighs;
    x += (slash >> 7) * ('\\' - '/');
    words[n++] = static_cast<std::uint32_t>(x);
    words[n++] = static_cast<std::uint32_t>(x >> 32);
    if (bytes < 8) {
      length = o + bytes;
      break;
    }
  }
  n = (length + 3) / 4;
  words[n++] = kEndWord1;
  words[n++] = kEndWord2;
  return n;
}

// The hash of the words of a normalised name.
inline std::uint32_t MixWords(const std::uint32_t* words, int count) {
  Mixer m;
  for (int i = 0; i < count; ++i) m.Mix(words[i], i);
  return m.a ^ m.b;
}

#if DAI_NAME_HASH_AVX2
// NameHashesOfSlots for slots[0] to slots[7] in AVX2 registers, for a
// processor that has them (name_hash_avx2.cpp). Every slot is readable for
// kNameSlotBytes bytes.
void HashEightSlots(const char* const* slots, std::uint32_t* hashes);
#endif

}  // namespace hash_words
}  // namespace dai

#endif  // DAI_HASH_HASH_WORDS_H_
