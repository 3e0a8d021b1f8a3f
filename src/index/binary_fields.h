// The fields both readers of the binary index form take, in the same order,
// from either kind of source (binary_reader.cpp: a plain file through a
// block source; binary_loader.cpp: a pack member read whole into memory).
//
// A Source takes fields with Take(buffer, elementSize, count) -> bool and,
// once a Take has failed, tells whether the bytes were there but could not
// be read (ReadFailed()). Each kind of source brings its own
// ReadStrings(source, count, table, scratch) -> code (0, the Shortfall code,
// or 2 without memory), declared beside the source's type and found there
// when ReadTablesAndCount is instantiated.
#ifndef DAI_INDEX_BINARY_FIELDS_H_
#define DAI_INDEX_BINARY_FIELDS_H_

#include <cstddef>
#include <cstdint>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/tables.h"
#include "platform/endian.h"

namespace dai {
namespace binary_fields {

// The code of a read that stopped: 5 when the source could not deliver bytes
// that it holds (a read failed), 2 when the counts in the file ask for more
// bytes than it holds.
template <class Source>
unsigned long Shortfall(const Source& source) {
  return source.ReadFailed() ? DAI_E_CANNOT_OPEN : DAI_E_GENERAL;
}

template <class Source>
bool TakeU8(Source& source, std::uint8_t* value) {
  unsigned char b[1];
  if (!source.Take(b, 1, 1)) return false;
  *value = b[0];
  return true;
}

template <class Source>
bool TakeU16(Source& source, std::uint16_t* value) {
  unsigned char b[2];
  if (!source.Take(b, 2, 1)) return false;
  *value = LoadLE16(b);
  return true;
}

template <class Source>
bool TakeU32(Source& source, std::uint32_t* value) {
  unsigned char b[4];
  if (!source.Take(b, 4, 1)) return false;
  *value = LoadLE32(b);
  return true;
}

// The magic (read, never examined) and the version: 0, 2 when the source
// ends first, 11 for a version other than 2006.
template <class Source>
unsigned long ReadHeader(Source& source) {
  unsigned char magic[8];
  if (!source.Take(magic, 1, sizeof magic)) return Shortfall(source);
  std::uint32_t version = 0;
  if (!TakeU32(source, &version)) return Shortfall(source);
  if (version != kDaiVersion) return DAI_E_WRONG_VERSION;
  return DAI_OK;
}

// The directory, extension and stem tables, then the entry count: 0, the
// Shortfall code when the source ends first or fails, 2 when the memory
// cannot be had.
template <class Source>
unsigned long ReadTablesAndCount(Source& source, CompactIndex* compact, std::uint32_t* count) {
  Array<char> scratch;
  unsigned long code = DAI_OK;
  std::uint16_t directories = 0;
  if (!TakeU16(source, &directories)) return Shortfall(source);
  code = ReadStrings(source, directories, &compact->directories, &scratch);
  if (code != DAI_OK) return code;
  std::uint8_t extensions = 0;
  if (!TakeU8(source, &extensions)) return Shortfall(source);
  code = ReadStrings(source, extensions, &compact->extensions, &scratch);
  if (code != DAI_OK) return code;
  std::uint16_t stems = 0;
  if (!TakeU16(source, &stems)) return Shortfall(source);
  code = ReadStrings(source, stems, &compact->stems, &scratch);
  if (code != DAI_OK) return code;
  return TakeU32(source, count) ? DAI_OK : Shortfall(source);
}

// The frame-count key: text upper-cased (at most kPartCapacity - 1 of its
// characters) into key (kPartCapacity bytes, NUL-terminated); its length.
std::size_t MakeKey(const char* text, char* key);

}  // namespace binary_fields
}  // namespace dai

#endif  // DAI_INDEX_BINARY_FIELDS_H_
