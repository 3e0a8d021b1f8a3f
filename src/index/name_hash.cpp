#include "index/name_hash.h"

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

constexpr int kNameBytes = 256;  // 64 words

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

// The two accumulators and the rotating mask, mixed one word at a time.
struct Mixer {
  std::uint32_t a = kStartA;
  std::uint32_t b = kStartB;
  std::uint32_t r = kStartR;

  void Mix(std::uint32_t w) {
    r = (r << 1) | (r >> 31);
    const std::uint32_t t = kMaskBase ^ r;
    a ^= w;
    b ^= w;
    const std::uint32_t m1 = ((t + b) | kSetA) & kKeepA;
    const std::uint32_t m2 = ((t + a) | kSetB) & kKeepB;

    std::uint64_t product = static_cast<std::uint64_t>(a) * m1;
    std::uint32_t p = static_cast<std::uint32_t>(product);
    std::uint32_t q = static_cast<std::uint32_t>(product >> 32);
    std::uint64_t s = static_cast<std::uint64_t>(p) + q + (q != 0 ? 1 : 0);
    if (s >= (1ull << 32)) s = s - (1ull << 32) + 1;
    a = static_cast<std::uint32_t>(s);

    product = static_cast<std::uint64_t>(b) * m2;
    p = static_cast<std::uint32_t>(product);
    q = static_cast<std::uint32_t>(product >> 32);
    s = static_cast<std::uint64_t>(p) + 2ull * q;
    if (s >= (1ull << 32)) s = s - (1ull << 32) + 2;
    b = static_cast<std::uint32_t>(s);
  }
};

// The hash, inlined into both entry points so that NameHash carries no trace
// tests. The name is normalised a byte at a time straight into little-endian
// words, each mixed as soon as it is full; the last one is padded with NUL
// bytes. No normalised byte is NUL, so no word is 0: the words end where the
// text does. At most kNameBytes normalised bytes are taken.
template <bool kTraced>
inline std::uint32_t Hash(const char* name, NameHashTrace* trace) {
  if (name == nullptr) return 0;
  Mixer m;
  int count = 0;
  const auto mix = [&](std::uint32_t w) {
    m.Mix(w);
    if (kTraced && trace != nullptr) {
      trace->word[count] = w;
      trace->a[count] = m.a;
      trace->b[count] = m.b;
    }
    ++count;
  };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  std::uint32_t word = 0;
  int shift = 0;
  for (int o = 0; o < kNameBytes && *p != 0; ++o) {
    const unsigned char c = *p++;
    // Of a pair of backslashes the first goes; the second counts as taken.
    if (c == '\\' && *p == '\\') ++p;
    word |= static_cast<std::uint32_t>(kByteMap.to[c]) << shift;
    shift += 8;
    if (shift == 32) {
      mix(word);
      word = 0;
      shift = 0;
    }
  }
  if (shift != 0) mix(word);
  mix(kEndWord1);
  mix(kEndWord2);
  if (kTraced && trace != nullptr) trace->words = count;
  return m.a ^ m.b;
}

}  // namespace

std::uint32_t NameHashTraced(const char* name, NameHashTrace* trace) {
  return Hash<true>(name, trace);
}

std::uint32_t NameHash(const char* name) { return Hash<false>(name, nullptr); }

}  // namespace dai
