// Helpers of the pack tests: a fixture that starts every test with an empty
// pack cache, hand-made header and record bytes, the member scrambling, and
// member paths whose hash has chosen low bits.
#ifndef DAI_TESTS_PACK_PACK_TEST_SUPPORT_H_
#define DAI_TESTS_PACK_PACK_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format_config.h"
#include "hash/name_hash.h"
#include "pack/pack_cache.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"
#include "support/test_support.h"

namespace dai {
namespace pack_test {

// Every test starts and ends with an empty cache and no armed faults.
class PackFixture : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    dai_test::ResetAllocationFailure();
    dai_test::ResetIoFaults();
    testing::ResetPackCache();
  }

  // A path under the test's directory, written as hosts write it.
  std::string Host(const std::string& relative) const {
    return dai_test::Backslashed(dir.File(relative));
  }

  dai_test::TempDir dir;
};

// Makes the test's directory the current one for a while (for relative pack
// names).
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDirectory() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

inline void PutLE16(std::string* out, std::uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}

inline void PutLE32(std::string* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 20-byte pack header. magic is taken as 8 bytes.
inline std::string HeaderBytes(const std::string& magic8, std::uint32_t companionHash,
                               std::uint16_t version, std::int32_t memberCount,
                               std::uint16_t reserved = 0) {
  std::string out = magic8.substr(0, 8);
  out.resize(8, '\0');
  PutLE32(&out, companionHash);
  PutLE16(&out, version);
  PutLE16(&out, reserved);
  PutLE32(&out, static_cast<std::uint32_t>(memberCount));
  return out;
}

inline std::string IndexMagic() { return std::string("pack.i\0\0", 8); }
inline std::string DataMagic() { return std::string("pack.m\0\0", 8); }

inline std::string RecordBytes(std::uint32_t nameHash, std::uint32_t sizeCode,
                               std::uint32_t offsetCode) {
  std::string out;
  PutLE32(&out, nameHash);
  PutLE32(&out, sizeCode);
  PutLE32(&out, offsetCode);
  return out;
}

// The record that places a member of size bytes at offset, coded by hand.
inline std::string MemberRecordBytes(std::uint32_t nameHash, std::uint32_t size,
                                     std::uint32_t offset) {
  const std::uint32_t sizeCode = size << (nameHash & 3u);
  return RecordBytes(nameHash, sizeCode, kOffsetAddend + (nameHash & 15u) - sizeCode - offset);
}

// The member bytes as stored: the first eight XORed with the member key.
inline std::string Scrambled(std::string plain) {
  for (std::size_t i = 0; i < plain.size() && i < 8; ++i) {
    plain[i] = static_cast<char>(static_cast<unsigned char>(plain[i]) ^
                                 MemberKeyByte(static_cast<unsigned>(i)));
  }
  return plain;
}

inline std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

// The first path "<stem><n>" whose NameHash, masked with mask, equals want.
inline std::string PathWithHashBits(const std::string& stem, std::uint32_t mask,
                                    std::uint32_t want) {
  for (int n = 0;; ++n) {
    std::string path = stem + std::to_string(n);
    if ((NameHash(path.c_str()) & mask) == want) return path;
  }
}

}  // namespace pack_test
}  // namespace dai

#endif  // DAI_TESTS_PACK_PACK_TEST_SUPPORT_H_
