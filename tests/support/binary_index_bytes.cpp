/*
 * Assembles the bytes of a binary index file, piece by piece or from a whole image of values.
 * Wider numbers are split down to U8, and the writers return the object so that calls chain. The
 * key touches only the frame-count byte, so it must be set before entries are added. Counts,
 * indices and lengths are not checked against one another.
 */
#include "support/binary_index_bytes.h"

#include <utility>

#include "format_config.h"

namespace dai_test {

std::uint8_t ScrambledCount(std::size_t frames, std::size_t ordinal, const std::string& key) {
  const unsigned char k = key.empty() ? 0 : static_cast<unsigned char>(key[ordinal % key.size()]);
  // XOR is its own inverse, so the same key byte and constant give the count back. For key "HERO",
  // ordinal 5 takes key[1], 'E'. Only the low 8 bits of frames survive.
  return static_cast<std::uint8_t>(frames ^ k ^ dai::kFrameCountConstant);
}

BinaryIndexBytes::BinaryIndexBytes(std::string key, std::uint32_t version) : key_(std::move(key)) {
  // The length is given because the literal holds NULs; without it the append would stop after 6
  // characters.
  bytes_.append("KTFILE\0\0", 8);
  U32(version);
}

BinaryIndexBytes& BinaryIndexBytes::U8(std::uint32_t v) {
  bytes_ += static_cast<char>(static_cast<std::uint8_t>(v));
  return *this;
}

BinaryIndexBytes& BinaryIndexBytes::U16(std::uint32_t v) {
  U8(v);
  // U8 keeps only the low byte, so 0x1234 goes out as 34 12.
  return U8(v >> 8);
}

BinaryIndexBytes& BinaryIndexBytes::U32(std::uint32_t v) {
  U16(v);
  return U16(v >> 16);
}

BinaryIndexBytes& BinaryIndexBytes::Raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

BinaryIndexBytes& BinaryIndexBytes::Str(const std::string& text) {
  // The length includes the NUL: "a" becomes 02 00 61 00.
  U16(static_cast<std::uint32_t>(text.size() + 1));
  bytes_ += text;
  return U8(0);
}

BinaryIndexBytes& BinaryIndexBytes::Table(const std::vector<std::string>& strings,
                                          bool eightBitCount) {
  if (eightBitCount) {
    U8(static_cast<std::uint32_t>(strings.size()));
  } else {
    U16(static_cast<std::uint32_t>(strings.size()));
  }
  for (const std::string& s : strings) Str(s);
  return *this;
}

BinaryIndexBytes& BinaryIndexBytes::EntryHead(std::uint32_t ordinal, std::size_t frameCount,
                                              std::uint16_t stem, char firstTail, char secondTail) {
  U8(ScrambledCount(frameCount, ordinal, key_));
  U16(stem);
  U8(static_cast<std::uint8_t>(firstTail));
  return U8(static_cast<std::uint8_t>(secondTail));
}

BinaryIndexBytes& BinaryIndexBytes::Ref(const Frame& f) {
  U16(static_cast<std::uint32_t>(f.directory));
  U8(static_cast<std::uint32_t>(f.extension));
  U8(f.reserved);
  U16(static_cast<std::uint32_t>(f.stem));
  U8(static_cast<std::uint8_t>(f.firstTail));
  return U8(static_cast<std::uint8_t>(f.secondTail));
}

BinaryIndexBytes& BinaryIndexBytes::Entry(std::uint32_t ordinal, std::uint16_t stem, char firstTail,
                                          char secondTail, const std::vector<Frame>& frames) {
  EntryHead(ordinal, frames.size(), stem, firstTail, secondTail);
  for (const Frame& f : frames) Ref(f);
  return *this;
}

BinaryIndexBytes BinaryIndexImage::Tables() const {
  BinaryIndexBytes b;
  // Starts from an empty builder so that altered magic and version fields reach the output.
  b.Raw(magic).U32(version);
  b.Table(directories).Table(extensions, true).Table(stems);
  return b;
}

std::string BinaryIndexImage::Build(const std::string& key) const {
  BinaryIndexBytes b = Tables();
  b.SetKey(key);
  b.EntryCount(static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    b.Entry(static_cast<std::uint32_t>(i), e.stem, e.firstTail, e.secondTail, e.frames);
  }
  return b.bytes();
}

BinaryIndexImage SampleBinaryIndex() {
  BinaryIndexImage im;
  im.directories = {"art\\hero\\", "fx/", ""};
  im.extensions = {".bmp", ".tga"};
  im.stems = {"walk00", "a", "ru"};
  // Indices count from 0: the first entry is stem "a" plus 'b' and 'c', "abc".
  im.entries = {
      {1, 'b', 'c', {{0, 0, 0, '0', '1'}, {1, 1, 0xFFFE, 'f', 'x', 0xFF}}},
      {0xFFFF, 'z', 'Q', {{2, 0, 0xFFFF, 'k', 'W', 0x5A}}},
      {0xFFFE, 'h', 'i', {}},
      {2, 'n', 's', {{0, 1, 0, '0', '2'}, {0, 1, 0, '0', '3'}, {0, 1, 0, '0', '4', 0x80}}},
  };
  return im;
}

}  // namespace dai_test
