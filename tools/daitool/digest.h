// Texts and numbers folded into 128 bits, so that two long runs of them (two
// readings of one index, say) compare without either being kept. Each text
// is taken after its length and each number in seven-bit groups, so no two
// different runs feed the same bytes; the bytes go into two independent
// 64-bit hashes.
#ifndef DAITOOL_DIGEST_H_
#define DAITOOL_DIGEST_H_

#include <cstdint>
#include <string_view>

namespace daitool {

class Digest {
 public:
  void Text(std::string_view text) {
    Number(text.size());
    for (unsigned char c : text) Byte(c);
  }
  void Number(unsigned long long n) {
    while (n >= 0x80) {
      Byte(static_cast<unsigned char>(0x80 | (n & 0x7F)));
      n >>= 7;
    }
    Byte(static_cast<unsigned char>(n));
  }
  bool operator==(const Digest& o) const { return a_ == o.a_ && b_ == o.b_; }
  bool operator!=(const Digest& o) const { return !(*this == o); }
  // Both hashes folded into 64 bits, for runs kept by the hundred thousand.
  std::uint64_t Folded() const { return a_ ^ (b_ * 0xBF58476D1CE4E5B9ull); }

 private:
  void Byte(unsigned char c) {
    a_ = (a_ ^ c) * 0x100000001B3ull;  // FNV-1a
    b_ = (b_ + c + 1) * 0x9E3779B97F4A7C15ull;
    b_ ^= b_ >> 29;
  }

  std::uint64_t a_ = 0xCBF29CE484222325ull;
  std::uint64_t b_ = 0;
};

}  // namespace daitool

#endif  // DAITOOL_DIGEST_H_
