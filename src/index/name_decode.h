// Decoding of entry names and frame paths out of the tables of a binary index
// (see binary_format.h).
//
// The decoders write a NUL-terminated result into destination (capacity
// bytes) and leave it untouched when they fail.
#ifndef DAI_INDEX_NAME_DECODE_H_
#define DAI_INDEX_NAME_DECODE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/tables.h"

namespace dai {

// Tests in order: destination null 2; capacity < 3 16; 0xFFFF -> first tail;
// 0xFFFE -> both tails; stemIndex not below the stem count 15; capacity < 7
// or < stem length + 3 16; else stem + tails.
// Inline: the binary loader decodes every entry name with it.
inline unsigned long DecodeName(const CompactIndex* compact, char* destination,
                                std::size_t capacity, std::uint16_t stemIndex, char firstTail,
                                char secondTail);

// Tests in order: destination null 2; extension index out of range 14;
// directory index out of range 13; name via DecodeName into a 512-byte work
// area (its code); capacity < directory + name + extension + 1 16; else the
// three joined.
unsigned long DecodeFramePath(const CompactIndex* compact, const FrameRef& frameRef,
                              char* destination, std::size_t capacity);
// The same, also setting *length to the length of the path written (up to
// its NUL): for the text writer, which builds each line in place.
unsigned long DecodeFramePath(const CompactIndex* compact, const FrameRef& frameRef,
                              char* destination, std::size_t capacity, std::size_t* length);

inline unsigned long DecodeName(const CompactIndex* compact, char* destination,
                                std::size_t capacity, std::uint16_t stemIndex, char firstTail,
                                char secondTail) {
  if (destination == nullptr) return DAI_E_GENERAL;
  if (capacity < 3) return DAI_E_BUFFER_TOO_SMALL;
  if (stemIndex == kOneCharName) {
    destination[0] = firstTail;
    destination[1] = '\0';
    return DAI_OK;
  }
  if (stemIndex == kTwoCharName) {
    destination[0] = firstTail;
    destination[1] = secondTail;
    destination[2] = '\0';
    return DAI_OK;
  }
  // Without an index there is no stem table to take the stem from.
  if (compact == nullptr) return DAI_E_GENERAL;
  if (stemIndex >= compact->stems.Count()) return DAI_E_BAD_STEM;
  const char* stemText = compact->stems.Get(stemIndex);
  if (stemText == nullptr) return DAI_E_GENERAL;
  const std::size_t stemLength = compact->stems.Length(stemIndex);
  if (capacity < 7 || capacity < stemLength + 3) return DAI_E_BUFFER_TOO_SMALL;
  std::memcpy(destination, stemText, stemLength);
  destination[stemLength] = firstTail;
  destination[stemLength + 1] = secondTail;
  destination[stemLength + 2] = '\0';
  return DAI_OK;
}

}  // namespace dai

#endif  // DAI_INDEX_NAME_DECODE_H_
