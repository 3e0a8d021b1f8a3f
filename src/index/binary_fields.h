// The fields both readers of the binary index form take, in the same order,
// from either kind of source (binary_reader.cpp: a plain file through a
// block source, block_source.h; binary_loader.cpp: a pack member read whole
// into memory).
//
// A Source takes fields with Take(buffer, elementSize, count) -> bool, tells
// where the next field starts (Offset()) and, once a Take has failed, whether
// the bytes were there but could not be read (ReadFailed()). Each kind of
// source brings its own ReadStrings(source, count, table, scratch, which,
// report) -> code (0, the Shortfall code, or 2 without memory), declared
// beside the source's type and found there when ReadTablesAndCount is
// instantiated.
//
// Each step takes a Report, told every field as it is read: NoReport for the
// readers themselves (its calls compile to nothing), a BinaryReadObserver
// (binary_report.h, where the calls and their order are described) for the
// walks that show a file's fields.
#ifndef DAI_INDEX_BINARY_FIELDS_H_
#define DAI_INDEX_BINARY_FIELDS_H_

#include <cstddef>
#include <cstdint>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/binary_report.h"
#include "index/tables.h"
#include "platform/endian.h"

namespace dai {
namespace binary_fields {

// The report of a reader that shows nothing: every call does nothing.
struct NoReport {
  void Header(const unsigned char*, std::uint32_t) {}
  void TableCount(BinaryTable, std::uint64_t, std::uint32_t) {}
  void String(BinaryTable, std::uint32_t, std::uint64_t, std::uint16_t, const char*) {}
  void EntryCount(std::uint64_t, std::uint32_t) {}
  void FrameCount(std::uint32_t, std::uint64_t, std::uint8_t, std::uint8_t) {}
  void EntryHead(std::uint32_t, const IndexEntry&) {}
  void Frames(std::uint32_t, std::uint64_t, const FrameRef*, std::size_t) {}
  void RanOut(BinaryField, BinaryTable, std::uint32_t, std::uint64_t) {}
  void End(std::uint64_t) {}
};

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
// ends first, 11 for a version other than 2006 (told to report first).
template <class Source, class Report>
unsigned long ReadHeader(Source& source, Report& report) {
  unsigned char magic[8];
  if (!source.Take(magic, 1, sizeof magic)) {
    report.RanOut(BinaryField::kMagic, BinaryTable::kDirectories, 0, 0);
    return Shortfall(source);
  }
  std::uint32_t version = 0;
  if (!TakeU32(source, &version)) {
    report.RanOut(BinaryField::kVersion, BinaryTable::kDirectories, 0, sizeof magic);
    return Shortfall(source);
  }
  report.Header(magic, version);
  if (version != kDaiVersion) return DAI_E_WRONG_VERSION;
  return DAI_OK;
}

// A table's count (of Count's width) and its strings into table: 0, the
// Shortfall code when the source ends first or fails, 2 without memory.
template <class Count, class Source, class Report>
unsigned long ReadTable(Source& source, BinaryTable which, StringTable* table, Array<char>* scratch,
                        Report& report) {
  const std::uint64_t at = source.Offset();
  unsigned char b[sizeof(Count)];
  if (!source.Take(b, sizeof b, 1)) {
    report.RanOut(BinaryField::kTableCount, which, 0, at);
    return Shortfall(source);
  }
  const std::uint32_t count = sizeof(Count) == 1 ? b[0] : LoadLE16(b);
  report.TableCount(which, at, count);
  return ReadStrings(source, count, table, scratch, which, report);
}

// The directory, extension and stem tables, then the entry count: 0, the
// Shortfall code when the source ends first or fails, 2 when the memory
// cannot be had.
template <class Source, class Report>
unsigned long ReadTablesAndCount(Source& source, CompactIndex* compact, std::uint32_t* count,
                                 Report& report) {
  Array<char> scratch;
  unsigned long code = ReadTable<std::uint16_t>(source, BinaryTable::kDirectories,
                                                &compact->directories, &scratch, report);
  if (code == DAI_OK) {
    code = ReadTable<std::uint8_t>(source, BinaryTable::kExtensions, &compact->extensions, &scratch,
                                   report);
  }
  if (code == DAI_OK) {
    code = ReadTable<std::uint16_t>(source, BinaryTable::kStems, &compact->stems, &scratch, report);
  }
  if (code != DAI_OK) return code;
  const std::uint64_t at = source.Offset();
  if (!TakeU32(source, count)) {
    report.RanOut(BinaryField::kEntryCount, BinaryTable::kDirectories, 0, at);
    return Shortfall(source);
  }
  report.EntryCount(at, *count);
  return DAI_OK;
}

// Most frames one entry can hold: the count is one byte.
constexpr std::size_t kMaxFrameRefBytes = 255 * kFrameRefSize;

// Where an entry starting at offset runs out when only left bytes follow its
// frame-count byte, too few for its head and frame records: the first of
// its fields that they do not hold whole, told to report.
template <class Report>
void ReportShortEntry(Report& report, std::uint32_t ordinal, std::uint64_t offset,
                      std::uint64_t left) {
  if (left < 2) {
    report.RanOut(BinaryField::kStemIndex, BinaryTable::kDirectories, ordinal, offset + 1);
  } else if (left < 4) {
    report.RanOut(BinaryField::kTails, BinaryTable::kDirectories, ordinal, offset + 3);
  } else {
    const std::uint64_t whole = (left - 4) / kFrameRefSize;
    report.RanOut(BinaryField::kFrameRef, BinaryTable::kDirectories, ordinal,
                  offset + kEntryHeaderSize + whole * kFrameRefSize);
  }
}

// The head of entry ordinal into entry: its frame count, unscrambled with key,
// then its name fields; room for the frame array is reserved (unless
// reserveFrames is false) but not yet filled (ReadEntryFrames does). 0; the
// Shortfall code when the source ends first, or cannot hold the frames the
// count announces; 2 when the room cannot be had.
template <class Source, class Report>
unsigned long ReadEntryHead(Source& source, std::uint32_t ordinal, const char* key,
                            std::size_t keyLength, IndexEntry* entry, Report& report,
                            bool reserveFrames = true) {
  const std::uint64_t at = source.Offset();
  std::uint8_t stored = 0;
  if (!TakeU8(source, &stored)) {
    report.RanOut(BinaryField::kFrameCount, BinaryTable::kDirectories, ordinal, at);
    return Shortfall(source);
  }
  const std::uint8_t count = ScrambleFrameCount(stored, ordinal, key, keyLength);
  report.FrameCount(ordinal, at, stored, count);
  if (kEntryHeaderSize - 1 + count * kFrameRefSize > source.Remaining()) {
    ReportShortEntry(report, ordinal, at, source.Remaining());
    return Shortfall(source);
  }
  if (reserveFrames && !entry->frames.Reserve(count)) return DAI_E_GENERAL;
  entry->frameCount = count;
  unsigned char tails[2];
  if (!TakeU16(source, &entry->stemIndex)) {
    report.RanOut(BinaryField::kStemIndex, BinaryTable::kDirectories, ordinal, at + 1);
    return Shortfall(source);
  }
  if (!source.Take(tails, 1, 2)) {
    report.RanOut(BinaryField::kTails, BinaryTable::kDirectories, ordinal, at + 3);
    return Shortfall(source);
  }
  entry->firstTail = static_cast<char>(tails[0]);
  entry->secondTail = static_cast<char>(tails[1]);
  report.EntryHead(ordinal, *entry);
  return DAI_OK;
}

// The frame references of entry ordinal, one block of frameCount records,
// into the room ReadEntryHead reserved: 0, the Shortfall code when the source
// ends first, 2 when there was no room and it cannot be had.
template <class Source, class Report>
unsigned long ReadEntryFrames(Source& source, std::uint32_t ordinal, IndexEntry* entry,
                              Report& report) {
  const std::uint64_t at = source.Offset();
  unsigned char bytes[kMaxFrameRefBytes];
  if (!source.Take(bytes, static_cast<std::uint32_t>(kFrameRefSize), entry->frameCount)) {
    report.RanOut(BinaryField::kFrameRef, BinaryTable::kDirectories, ordinal, at);
    return Shortfall(source);
  }
  FrameRef refs[255];
  DecodeFrameRefs(bytes, entry->frameCount, refs);
  entry->frames.Truncate(0);
  if (!entry->frames.Append(refs, entry->frameCount)) return DAI_E_GENERAL;
  report.Frames(ordinal, at, refs, entry->frameCount);
  return DAI_OK;
}

// The frame-count key: text upper-cased (at most kPartCapacity - 1 of its
// characters) into key (kPartCapacity bytes, NUL-terminated); its length.
std::size_t MakeKey(const char* text, char* key);

}  // namespace binary_fields
}  // namespace dai

#endif  // DAI_INDEX_BINARY_FIELDS_H_
