#include "index/name_hash.h"

#include <cstring>

#include "platform/endian.h"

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

// Normalises name into out (kNameBytes) and returns the number of bytes
// written; stops once out is full. No byte written is NUL.
int Normalise(const char* name, unsigned char* out) {
  int o = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  while (*p != 0 && o < kNameBytes) {
    unsigned char c = *p;
    if (c == '/') {
      c = '\\';
      ++p;
    } else if (c == '\\' && p[1] == '\\') {
      p += 2;  // the first of the pair goes, the second counts as processed
    } else {
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 0x20);
      ++p;
    }
    out[o++] = c;
  }
  return o;
}

// The hash, inlined into both entry points so that NameHash carries no trace
// tests.
inline std::uint32_t Hash(const char* name, NameHashTrace* trace) {
  if (name == nullptr) return 0;
  unsigned char text[kNameBytes];
  const int length = Normalise(name, text);
  // The text read as words, the last one padded with NUL bytes. Every word
  // holds a byte of the text, and none of those is NUL, so no word is 0: the
  // words end where the text does.
  const int n = (length + 3) / 4;
  std::memset(text + length, 0, static_cast<std::size_t>(4 * n - length));

  std::uint32_t words[66];
  for (int i = 0; i < n; ++i) words[i] = LoadLE32(text + 4 * i);
  words[n] = kEndWord1;
  words[n + 1] = kEndWord2;
  const int count = n + 2;

  std::uint32_t a = kStartA;
  std::uint32_t b = kStartB;
  std::uint32_t r = kStartR;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t w = words[i];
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

    if (trace != nullptr) {
      trace->word[i] = w;
      trace->a[i] = a;
      trace->b[i] = b;
    }
  }
  if (trace != nullptr) trace->words = count;
  return a ^ b;
}

}  // namespace

std::uint32_t NameHashTraced(const char* name, NameHashTrace* trace) { return Hash(name, trace); }

std::uint32_t NameHash(const char* name) { return Hash(name, nullptr); }

}  // namespace dai
