// The name hash (NameHash) against a model written from its definition:
// normalise ('/' to '\', a doubled '\' merged, a-z upper-cased, every other
// byte kept), read the first 256 bytes of the normalised text as up to 64
// little-endian words up to the first zero word, append the two end words,
// and mix them into the two accumulators. Names whose normalised form is
// longer hash by its first 256 characters. Also checks that the traced hash
// is the hash and that letter case never matters, and that the batch hash of
// names laid out in slots (each line of the input one name, the slot's rest
// filled with the input's last byte) gives NameHash of each, in its vector
// and scalar forms.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hash/name_hash.h"

namespace {

std::string Normalised(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '/') {
      c = '\\';
    } else if (c == '\\' && i + 1 < name.size() && name[i + 1] == '\\') {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 0x20);
    }
    out.push_back(c);
  }
  return out;
}

std::uint32_t ModelHash(const std::string& name) {
  unsigned char text[256] = {};
  const std::string normal = Normalised(name);
  std::memcpy(text, normal.data(), normal.size() < 256 ? normal.size() : 256);
  std::uint32_t words[66];
  int n = 0;
  while (n < 64) {
    const unsigned char* b = text + 4 * n;
    const std::uint32_t w =
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    if (w == 0) break;
    words[n++] = w;
  }
  words[n] = 0x9BE74448u;
  words[n + 1] = 0x66F42C48u;
  std::uint32_t a = 0x37A8470Eu;
  std::uint32_t b = 0x7758B42Bu;
  std::uint32_t r = 0xF4FA8928u;
  for (int i = 0; i < n + 2; ++i) {
    const std::uint32_t w = words[i];
    r = (r << 1) | (r >> 31);
    const std::uint32_t t = 0x267B0B11u ^ r;
    a ^= w;
    b ^= w;
    const std::uint32_t m1 = ((t + b) | 0x02040801u) & 0xBFEF7FDFu;
    const std::uint32_t m2 = ((t + a) | 0x00804021u) & 0x7DFEFBFFu;
    std::uint64_t product = static_cast<std::uint64_t>(a) * m1;
    std::uint64_t lo = product & 0xFFFFFFFFu;
    std::uint64_t hi = product >> 32;
    std::uint64_t s = lo + hi + (hi != 0 ? 1 : 0);
    if (s >= (1ull << 32)) s = s - (1ull << 32) + 1;
    a = static_cast<std::uint32_t>(s);
    product = static_cast<std::uint64_t>(b) * m2;
    lo = product & 0xFFFFFFFFu;
    hi = product >> 32;
    s = lo + 2 * hi;
    if (s >= (1ull << 32)) s = s - (1ull << 32) + 2;
    b = static_cast<std::uint32_t>(s);
  }
  return a ^ b;
}

std::string Flipped(std::string text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));

  const std::uint32_t hash = dai::NameHash(name.c_str());
  FUZZ_CHECK(hash == ModelHash(name));
  dai::NameHashTrace trace;
  FUZZ_CHECK(dai::NameHashTraced(name.c_str(), &trace) == hash);
  FUZZ_CHECK(trace.words >= 2 && trace.words <= 66);
  FUZZ_CHECK(trace.word[trace.words - 2] == 0x9BE74448u);
  FUZZ_CHECK(trace.word[trace.words - 1] == 0x66F42C48u);
  FUZZ_CHECK((trace.a[trace.words - 1] ^ trace.b[trace.words - 1]) == hash);
  FUZZ_CHECK(dai::NameHash(Flipped(name, true).c_str()) == hash);
  FUZZ_CHECK(dai::NameHash(Flipped(name, false).c_str()) == hash);
  if (Normalised(name).size() >= 256) {
    FUZZ_CHECK(dai::NameHash((name + "tail").c_str()) == hash);
  }
  FUZZ_CHECK(dai::NameHash(nullptr) == 0);

  const std::string all(reinterpret_cast<const char*>(data), size);
  const char filler = size == 0 ? 'x' : all.back();
  std::vector<std::string> names;
  std::vector<std::vector<char>> slots;
  for (std::size_t start = 0; start <= all.size() && names.size() < 40;) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    line = line.substr(0, line.find('\0'));
    line = line.substr(0, dai::kNameSlotBytes);
    slots.emplace_back(dai::kNameSlotBytes, filler);
    std::memcpy(slots.back().data(), line.data(), line.size());
    if (line.size() < dai::kNameSlotBytes) slots.back()[line.size()] = '\0';
    names.push_back(line);
    start = end + 1;
  }
  std::vector<const char*> pointers;
  for (const std::vector<char>& slot : slots) pointers.push_back(slot.data());
  for (const bool vector : {true, false}) {
    const bool before = dai::testing::AllowVectorNameHash(vector);
    std::vector<std::uint32_t> hashes(names.size());
    dai::NameHashesOfSlots(pointers.data(), pointers.size(), hashes.data());
    dai::testing::AllowVectorNameHash(before);
    for (std::size_t i = 0; i < names.size(); ++i) {
      FUZZ_CHECK(hashes[i] == dai::NameHash(names[i].c_str()));
    }
  }
  return 0;
}
