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

// The two accumulators and the rotating mask, mixed one word at a time. The
// carry folds are written without branches: their outcome is as good as
// random, and a mispredicted branch costs more than the whole mix.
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

}  // namespace

std::uint32_t NameHashTraced(const char* name, NameHashTrace* trace) {
  if (name == nullptr) return 0;
  std::uint32_t normal[kMostWords];
  const int words = NormalWords(name, normal);
  Mixer m;
  for (int i = 0; i < words; ++i) {
    const std::uint32_t w = normal[i];
    m.Mix(w);
    if (trace != nullptr) {
      trace->word[i] = w;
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
  Mixer m;
  for (int i = 0; i < words; ++i) m.Mix(normal[i]);
  return m.a ^ m.b;
}

void NameHashes(const char* const* names, std::size_t count, std::uint32_t* hashes) {
  // Four names at a time: the mix of one word is a chain of dependent
  // multiplications, and four independent chains keep the multiplier busy
  // where one would leave it waiting.
  constexpr int kLanes = 4;
  std::size_t n = 0;
  for (; n + kLanes <= count; n += kLanes) {
    std::uint32_t normal[kLanes][kMostWords];
    int words[kLanes];
    bool any = false;
    for (int l = 0; l < kLanes; ++l) {
      any = any || names[n + l] == nullptr;
      words[l] = names[n + l] == nullptr ? 0 : NormalWords(names[n + l], normal[l]);
    }
    if (any) {
      for (int l = 0; l < kLanes; ++l) hashes[n + l] = NameHash(names[n + l]);
      continue;
    }
    int common = words[0];
    for (int l = 1; l < kLanes; ++l) common = words[l] < common ? words[l] : common;
    Mixer m[kLanes];
    // The words every lane has, mixed in step; then each lane's own rest.
    for (int i = 0; i < common; ++i) {
      for (int l = 0; l < kLanes; ++l) m[l].Mix(normal[l][i]);
    }
    for (int l = 0; l < kLanes; ++l) {
      for (int i = common; i < words[l]; ++i) m[l].Mix(normal[l][i]);
      hashes[n + l] = m[l].a ^ m[l].b;
    }
  }
  for (; n < count; ++n) hashes[n] = NameHash(names[n]);
}

static_assert(kMostWords == sizeof(NameHashTrace{}.word) / sizeof(std::uint32_t),
              "the trace holds every word a name can mix");

}  // namespace dai
