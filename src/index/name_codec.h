// The name and frame-path codec of the binary index (see binary_format.h).
//
// Decoders write a NUL-terminated result into destination (capacity bytes)
// and leave it untouched when they fail. Encoders add new strings to the
// tables of the index being built; a full table refuses only new strings.
#ifndef DAI_INDEX_NAME_CODEC_H_
#define DAI_INDEX_NAME_CODEC_H_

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

// Encodes name (length L) against the stem table: L 1 -> 0xFFFF, L 2 ->
// 0xFFFE, else the stem (name without its last two characters) found or
// added. 2 for a null name; 15 for an empty name (the format has no form for
// it) or when a new stem is needed and the table holds 65533 strings; 2 when
// a copy cannot be allocated. A name longer than 259 characters also gives
// 15: no reader can decode it.
unsigned long EncodeName(CompactIndex* compact, const char* name, std::uint16_t* stemIndex,
                         char* firstTail, char* secondTail);

// Encodes framePath (drive dropped) into frameRef: directory (13 when the
// table is full), extension (14), file-name stem via EncodeName. A part that
// the path splitter had to cut to 255 characters gives the same codes (the
// path would read back as another one). Does not set the reserved byte.
unsigned long EncodeFramePath(CompactIndex* compact, const char* framePath, FrameRef* frameRef);
// The same for a framePath whose length (up to its NUL) is already known.
unsigned long EncodeFramePath(CompactIndex* compact, const char* framePath, std::size_t length,
                              FrameRef* frameRef);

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

#endif  // DAI_INDEX_NAME_CODEC_H_
