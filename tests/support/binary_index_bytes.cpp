#include "support/binary_index_bytes.h"

#include "format_config.h"

namespace dai_test {

BinaryIndexBytes::BinaryIndexBytes(std::string key, std::uint32_t version) : key_(std::move(key)) {
  bytes_.append("KTFILE\0\0", 8);
  U32(version);
}

void BinaryIndexBytes::Table(const std::vector<std::string>& strings, bool eightBitCount) {
  if (eightBitCount) {
    U8(static_cast<std::uint8_t>(strings.size()));
  } else {
    U16(static_cast<std::uint16_t>(strings.size()));
  }
  for (const std::string& s : strings) {
    U16(static_cast<std::uint16_t>(s.size() + 1));
    bytes_.append(s.c_str(), s.size() + 1);
  }
}

void BinaryIndexBytes::Entry(std::uint32_t ordinal, std::uint16_t stem, char firstTail,
                             char secondTail, const std::vector<Frame>& frames) {
  const unsigned char k = static_cast<unsigned char>(key_[ordinal % key_.size()]);
  U8(static_cast<std::uint8_t>(frames.size() ^ k ^ dai::kFrameCountConstant));
  U16(stem);
  U8(static_cast<std::uint8_t>(firstTail));
  U8(static_cast<std::uint8_t>(secondTail));
  for (const Frame& f : frames) {
    U16(static_cast<std::uint16_t>(f.directory));
    U8(static_cast<std::uint8_t>(f.extension));
    U8(0);
    U16(static_cast<std::uint16_t>(f.stem));
    U8(static_cast<std::uint8_t>(f.firstTail));
    U8(static_cast<std::uint8_t>(f.secondTail));
  }
}

}  // namespace dai_test
