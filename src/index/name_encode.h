// Encoding of entry names and frame paths into the tables of a binary index
// that is being built (see binary_format.h).
//
// The encoders add new strings to the tables of the index being built; a full
// table refuses only new strings.
#ifndef DAI_INDEX_NAME_ENCODE_H_
#define DAI_INDEX_NAME_ENCODE_H_

#include <cstddef>
#include <cstdint>

#include "index/binary_format.h"
#include "index/tables.h"

namespace dai {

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

}  // namespace dai

#endif  // DAI_INDEX_NAME_ENCODE_H_
