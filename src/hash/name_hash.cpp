#include "hash/name_hash.h"

#include <cstring>

// The vector form of the batch hash: GCC and Clang on x86 (the 32-bit
// Windows build included), chosen at run time where the processor has AVX2;
// builds with DAI_SCALAR keep to the scalar form.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(DAI_SCALAR)
#define DAI_NAME_HASH_AVX2 1
#include <immintrin.h>
#else
#define DAI_NAME_HASH_AVX2 0
#endif

#include "platform/endian.h"
#include "platform/fast_path.h"
#include "platform/word_bytes.h"

namespace dai {
namespace {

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

}  // namespace

std::uint32_t NameHashTraced(const char* name, NameHashTrace* trace) {
  if (name == nullptr) return 0;
  std::uint32_t normal[kMostWords];
  const int words = NormalWords(name, normal);
  Mixer m;
  for (int i = 0; i < words; ++i) {
    m.Mix(normal[i], i);
    if (trace != nullptr) {
      trace->word[i] = normal[i];
      trace->a[i] = m.a;
      trace->b[i] = m.b;
    }
  }
  if (trace != nullptr) trace->words = words;
  return m.a ^ m.b;
}

std::uint32_t NameHash(const char* name) {
  if (name == nullptr) return 0;
  std::uint32_t normal[kMostWords];
  const int words = NormalWords(name, normal);
  return MixWords(normal, words);
}

namespace {

// NameHashesOfSlots on any processor.
void HashSlotsScalar(const char* const* slots, std::size_t count, std::uint32_t* hashes) {
  // Four names at a time. Mixing one word is a chain of dependent steps (a
  // multiplication, then its carry fold) that leaves the processor waiting;
  // four independent chains, kept in four separate mixers so that they stay
  // in registers, fill the wait.
  std::size_t n = 0;
  for (; n + 4 <= count; n += 4) {
    std::uint32_t w0[kMostWords], w1[kMostWords], w2[kMostWords], w3[kMostWords];
    const int c0 = SlotWords(slots[n], w0);
    const int c1 = SlotWords(slots[n + 1], w1);
    const int c2 = SlotWords(slots[n + 2], w2);
    const int c3 = SlotWords(slots[n + 3], w3);
    int common = c0 < c1 ? c0 : c1;
    common = common < c2 ? common : c2;
    common = common < c3 ? common : c3;
    Mixer m0, m1, m2, m3;
    int i = 0;
    for (; i < common; ++i) {
      m0.Mix(w0[i], i);
      m1.Mix(w1[i], i);
      m2.Mix(w2[i], i);
      m3.Mix(w3[i], i);
    }
    for (int j = i; j < c0; ++j) m0.Mix(w0[j], j);
    for (int j = i; j < c1; ++j) m1.Mix(w1[j], j);
    for (int j = i; j < c2; ++j) m2.Mix(w2[j], j);
    for (int j = i; j < c3; ++j) m3.Mix(w3[j], j);
    hashes[n] = m0.a ^ m0.b;
    hashes[n + 1] = m1.a ^ m1.b;
    hashes[n + 2] = m2.a ^ m2.b;
    hashes[n + 3] = m3.a ^ m3.b;
  }
  for (; n < count; ++n) {
    std::uint32_t normal[kMostWords];
    const int words = SlotWords(slots[n], normal);
    hashes[n] = MixWords(normal, words);
  }
}

#if DAI_NAME_HASH_AVX2
#define DAI_AVX2 __attribute__((target("avx2")))

// The carry folds of Mixer::Mix on the 64-bit products in each 64-bit lane;
// the result is the low half of the lane.
DAI_AVX2 inline __m256i FoldA(__m256i p) {
  const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFFll);
  const __m256i hi = _mm256_srli_epi64(p, 32);
  const __m256i k = _mm256_srli_epi64(_mm256_add_epi64(hi, low32), 32);  // hi != 0
  const __m256i sum = _mm256_add_epi64(_mm256_add_epi64(_mm256_and_si256(p, low32), hi), k);
  return _mm256_add_epi64(sum, _mm256_srli_epi64(sum, 32));
}

DAI_AVX2 inline __m256i FoldB(__m256i p) {
  const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFFll);
  const __m256i hi = _mm256_srli_epi64(p, 32);
  const __m256i sum = _mm256_add_epi64(_mm256_and_si256(p, low32), _mm256_add_epi64(hi, hi));
  const __m256i carried =
      _mm256_srli_epi64(_mm256_add_epi64(_mm256_srli_epi64(sum, 32), low32), 32);  // sum >= 2^32
  return _mm256_add_epi64(sum, _mm256_add_epi64(carried, carried));
}

// Mixer::Mix of word w, at position i, in each of the eight lanes of the
// accumulators a and b.
DAI_AVX2 inline void MixEightWords(__m256i w, int i, __m256i* a, __m256i* b) {
  const __m256i t = _mm256_set1_epi32(static_cast<int>(kMasks.at[i]));
  const __m256i xa = _mm256_xor_si256(*a, w);
  const __m256i xb = _mm256_xor_si256(*b, w);
  const __m256i m1 = _mm256_and_si256(
      _mm256_or_si256(_mm256_add_epi32(t, xb), _mm256_set1_epi32(static_cast<int>(kSetA))),
      _mm256_set1_epi32(static_cast<int>(kKeepA)));
  const __m256i m2 = _mm256_and_si256(
      _mm256_or_si256(_mm256_add_epi32(t, xa), _mm256_set1_epi32(static_cast<int>(kSetB))),
      _mm256_set1_epi32(static_cast<int>(kKeepB)));
  // Even lanes multiply in place, odd lanes shifted down into the low
  // halves; the folded odd results are shifted back up.
  *a = _mm256_blend_epi32(
      FoldA(_mm256_mul_epu32(xa, m1)),
      _mm256_slli_epi64(
          FoldA(_mm256_mul_epu32(_mm256_srli_epi64(xa, 32), _mm256_srli_epi64(m1, 32))), 32),
      0xAA);
  *b = _mm256_blend_epi32(
      FoldB(_mm256_mul_epu32(xb, m2)),
      _mm256_slli_epi64(
          FoldB(_mm256_mul_epu32(_mm256_srli_epi64(xb, 32), _mm256_srli_epi64(m2, 32))), 32),
      0xAA);
}

// Eight names at a time in the eight 32-bit lanes of AVX2 registers. Each
// step mixes word i of every name whose words reach that far: its own word,
// or, past its text, its first then its second end word (the rotating mask
// depends on the position alone, so it is the same for all lanes); the lanes
// of names that have ended keep their accumulators.
//
// Names of fewer than 32 bytes without a backslash (the common case) are
// normalised in one register each, and the eight registers transposed so
// that register i holds word i of every name. A batch with any other name
// takes its words from SlotWords.
DAI_AVX2 void HashEightSlots(const char* const* slots, std::uint32_t* hashes) {
  static_assert(kNameSlotBytes >= 32, "a slot can be read 32 bytes at a time");
  alignas(32) __m256i rows[kMostWords];  // row i: word i of each lane
  alignas(32) std::int32_t lengths[8];   // name words of each lane
  int most = 0;
  bool simple = true;
  __m256i text[8];
  for (int l = 0; l < 8 && simple; ++l) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots[l]));
    const unsigned nul =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_setzero_si256())));
    const int length = nul == 0 ? 32 : __builtin_ctz(nul);
    const unsigned backslash =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\\'))));
    if (nul == 0 || (backslash & ((1u << length) - 1)) != 0) {
      simple = false;
      break;
    }
    const __m256i positions =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    x = _mm256_and_si256(x,
                         _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(length)), positions));
    // Signed compares: bytes from 0x80 up are negative, so never lower case.
    const __m256i lower = _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8('a' - 1)),
                                           _mm256_cmpgt_epi8(_mm256_set1_epi8('z' + 1), x));
    x = _mm256_sub_epi8(x, _mm256_and_si256(lower, _mm256_set1_epi8(0x20)));
    const __m256i slash = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('/'));
    text[l] = _mm256_add_epi8(x, _mm256_and_si256(slash, _mm256_set1_epi8('\\' - '/')));
    lengths[l] = (length + 3) / 4;
    most = lengths[l] > most ? lengths[l] : most;
  }
  if (simple) {
    const __m256i t0 = _mm256_unpacklo_epi32(text[0], text[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(text[0], text[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(text[2], text[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(text[2], text[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(text[4], text[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(text[4], text[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(text[6], text[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(text[6], text[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    rows[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    rows[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    rows[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    rows[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    rows[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    rows[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    rows[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    rows[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
    for (int i = 8; i < most; ++i) rows[i] = _mm256_setzero_si256();
  } else {
    std::uint32_t lane[8][kMostWords];
    most = 0;
    for (int l = 0; l < 8; ++l) {
      lengths[l] = SlotWords(slots[l], lane[l]) - 2;
      most = lengths[l] > most ? lengths[l] : most;
    }
    alignas(32) std::uint32_t words[8];
    for (int i = 0; i < most; ++i) {
      for (int l = 0; l < 8; ++l) words[l] = i < lengths[l] ? lane[l][i] : 0;
      rows[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
    }
  }

  int shortest = lengths[0];
  for (int l = 1; l < 8; ++l) shortest = lengths[l] < shortest ? lengths[l] : shortest;
  const __m256i length = _mm256_load_si256(reinterpret_cast<const __m256i*>(lengths));
  const __m256i end1 = _mm256_set1_epi32(static_cast<int>(kEndWord1));
  const __m256i end2 = _mm256_set1_epi32(static_cast<int>(kEndWord2));
  const __m256i two = _mm256_set1_epi32(2);
  __m256i a = _mm256_set1_epi32(static_cast<int>(kStartA));
  __m256i b = _mm256_set1_epi32(static_cast<int>(kStartB));
  int i = 0;
  // While every lane is still within its text, each takes its own word and
  // mixes on: no lane needs an end word or keeps its accumulators.
  for (; i < shortest; ++i) MixEightWords(rows[i], i, &a, &b);
  for (; i < most + 2; ++i) {
    const __m256i at = _mm256_set1_epi32(i);
    // Lanes whose text goes on take their word; the rest, the end words.
    const __m256i inText = _mm256_cmpgt_epi32(length, at);
    const __m256i first = _mm256_cmpeq_epi32(length, at);
    const __m256i ends = _mm256_blendv_epi8(end2, end1, first);
    const __m256i w = i < most ? _mm256_blendv_epi8(ends, rows[i], inText) : ends;
    __m256i na = a;
    __m256i nb = b;
    MixEightWords(w, i, &na, &nb);
    // Lanes still mixing: position i below their words + 2.
    const __m256i live = _mm256_cmpgt_epi32(_mm256_add_epi32(length, two), at);
    a = _mm256_blendv_epi8(a, na, live);
    b = _mm256_blendv_epi8(b, nb, live);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(hashes), _mm256_xor_si256(a, b));
}

bool g_vectorAllowed = true;

bool UseAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported && g_vectorAllowed;
}
#endif

}  // namespace

void NameHashesOfSlots(const char* const* slots, std::size_t count, std::uint32_t* hashes) {
  std::size_t n = 0;
#if DAI_NAME_HASH_AVX2
  if (UseAvx2()) {
    for (; n + 8 <= count; n += 8) {
      HashEightSlots(slots + n, hashes + n);
      CountFastPath(FastPath::kVectorNameHash);
    }
  }
#endif
  HashSlotsScalar(slots + n, count - n, hashes + n);
}

namespace testing {

bool AllowVectorNameHash(bool allowed) {
#if DAI_NAME_HASH_AVX2
  const bool before = g_vectorAllowed;
  g_vectorAllowed = allowed;
  return before;
#else
  (void)allowed;
  return false;
#endif
}

}  // namespace testing

static_assert(kMostWords == sizeof(NameHashTrace{}.word) / sizeof(std::uint32_t),
              "the trace holds every word a name can mix");
static_assert(kNameSlotBytes >= kNameBytes, "a slot holds every byte a name can hash by");

}  // namespace dai
