// A binary index file built field by field, for files the writer would not
// make (bad indices, other versions, cut-short records).
#ifndef DAI_TESTS_SUPPORT_BINARY_INDEX_BYTES_H_
#define DAI_TESTS_SUPPORT_BINARY_INDEX_BYTES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dai_test {

// Frame counts are scrambled with key (the upper-case stem the file will
// be read under).
class BinaryIndexBytes {
 public:
  struct Frame {
    int directory, extension, stem;
    char firstTail, secondTail;
  };
  explicit BinaryIndexBytes(std::string key, std::uint32_t version = 2006);
  void Table(const std::vector<std::string>& strings, bool eightBitCount = false);
  void EntryCount(std::uint32_t n) { U32(n); }
  void Entry(std::uint32_t ordinal, std::uint16_t stem, char firstTail, char secondTail,
             const std::vector<Frame>& frames);
  const std::string& bytes() const { return bytes_; }

 private:
  void U8(std::uint8_t v) { bytes_ += static_cast<char>(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  std::string key_;
  std::string bytes_;
};

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_BINARY_INDEX_BYTES_H_
