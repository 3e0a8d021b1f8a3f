// The binary index file (the DAI form; loaded out of packs as ".INX").
//
// All numbers little-endian; no padding, no alignment.
//
//   offset  size  field
//   0       8     magic: "KTFILE" and two NUL bytes when written; never examined
//   8       4     version: 2006
//   12      2     directory count D, then D string records
//   then    1     extension count E, then E string records
//   then    2     stem count S, then S string records
//   then    4     entry count N, then N entry records
//
// String record: u16 length L (bytes that follow, the NUL included), L bytes.
// Entry record:  u8 scrambled frame count n, u16 stem index, first tail char,
//                second tail char, then n FrameRef records (tables.h).
// FrameRef:      u16 directory index, u8 extension index, u8 reserved,
//                u16 stem index, first tail char, second tail char.
//
// Names (entry names, frame file names without extension) are a stem index
// and two tail characters: 0xFFFF is a one-character name (first tail only),
// 0xFFFE a two-character name, otherwise stem string + first + second tail.
//
// Frame count of entry i: stored = n ^ key[i % L] ^ kFrameCountConstant, key
// being the upper-cased file-name stem of the binary file (L its length). An
// empty key counts as the single byte 0.
#ifndef DAI_INDEX_BINARY_FORMAT_H_
#define DAI_INDEX_BINARY_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format_config.h"

namespace dai {

constexpr std::uint32_t kDaiVersion = 2006;
constexpr char kDaiMagic[8] = {'K', 'T', 'F', 'I', 'L', 'E', '\0', '\0'};
constexpr std::size_t kEntryHeaderSize = 5;
constexpr std::size_t kFrameRefSize = 8;

constexpr std::uint16_t kOneCharName = 0xFFFF;
constexpr std::uint16_t kTwoCharName = 0xFFFE;

// Most strings the writer puts in each table, and most frames per entry.
constexpr std::size_t kMaxDirectories = 65535;
constexpr std::size_t kMaxExtensions = 255;
constexpr std::size_t kMaxStems = 65533;
constexpr int kMaxWrittenFrames = 254;

// Scrambles (or, the same operation, unscrambles) the frame count of entry
// ordinal with the frame-count key (upper-cased stem; keyLength 0 means the
// single byte 0).
inline std::uint8_t ScrambleFrameCount(std::uint8_t count, std::uint32_t ordinal, const char* key,
                                       std::size_t keyLength) {
  unsigned char k = keyLength == 0 ? 0 : static_cast<unsigned char>(key[ordinal % keyLength]);
  return static_cast<std::uint8_t>(count ^ k ^ kFrameCountConstant);
}

// The same with the key byte of the entry already picked (key[ordinal %
// keyLength], or 0 for an empty key), for readers that walk the key along.
inline std::uint8_t UnscrambleFrameCount(std::uint8_t stored, unsigned char keyByte) {
  return static_cast<std::uint8_t>(stored ^ keyByte ^ kFrameCountConstant);
}

}  // namespace dai

#endif  // DAI_INDEX_BINARY_FORMAT_H_
