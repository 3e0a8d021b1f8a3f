// The vector form of the batch hash, compiled for AVX2 and run only where
// the processor has it (NameHashesOfSlots asks). Its scalar counterpart is
// HashSlotsScalar in name_hash.cpp; tests compare the two.
#include "hash/hash_words.h"

#if DAI_NAME_HASH_AVX2
#include <immintrin.h>

namespace dai {
namespace hash_words {
namespace {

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
}  // namespace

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

}  // namespace hash_words
}  // namespace dai

#endif  // DAI_NAME_HASH_AVX2
