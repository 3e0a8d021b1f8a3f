// The plain-file reader of the binary index form (ReadDai's way through a
// file) with every field it takes told to an observer: for daitool, which
// shows the fields with their offsets and says where a reading stopped
// without walking the bytes a second way. The observer interface is here;
// the walks that tell it (binary_report.cpp) are in the static core only,
// not in the shared library. ReadDai itself takes the same steps with a
// report that does nothing (binary_fields.h), at no cost.
#ifndef DAI_INDEX_BINARY_REPORT_H_
#define DAI_INDEX_BINARY_REPORT_H_

#include <cstddef>
#include <cstdint>

namespace dai {

struct CompactIndex;
struct FrameRef;
struct IndexEntry;

// The three string tables, in file order.
enum class BinaryTable { kDirectories, kExtensions, kStems };

// The fields a reading can run out in.
enum class BinaryField {
  kMagic,         // the 8 bytes at offset 0
  kVersion,       // the 4 bytes at offset 8
  kTableCount,    // a table's count (2 bytes; 1 for the extension table)
  kStringLength,  // a string record's 2-byte length
  kStringText,    // a string record's text, as many bytes as its length says
  kEntryCount,    // the 4-byte entry count
  kFrameCount,    // an entry's scrambled frame-count byte
  kStemIndex,     // an entry's 2-byte stem index
  kTails,         // an entry's two tail characters
  kFrameRef,      // one 8-byte frame record of an entry
};

// The fields of a binary index as the reader takes them. Offsets count bytes
// from the start of the data. The calls come in file order:
//
//   Header; then for each table in turn (directories, extensions, stems)
//   TableCount and one String per record; EntryCount; then for each entry
//   FrameCount, EntryHead and Frames; then End.
//
// A reading that runs out (the data ends before the counts in it are
// satisfied, or a read fails) makes one RanOut call instead of the call for
// the field it could not take, and nothing after it: in particular, an
// entry whose frame records do not all fit reports FrameCount and then
// RanOut, since the reader checks the room for the whole entry before it
// takes the head's other fields. A reading that meets a wrong version stops
// after Header unless it was asked to go on (BinaryReportOptions). The
// pointers a call is given are valid during the call only. A call may throw:
// the walk lets the exception pass, releasing what it holds.
class BinaryReadObserver {
 public:
  virtual ~BinaryReadObserver() = default;
  // The 8-byte magic (at 0, never examined) and the version (at 8).
  virtual void Header(const unsigned char* magic, std::uint32_t version) = 0;
  // The count of table's strings, stored at offset.
  virtual void TableCount(BinaryTable table, std::uint64_t offset, std::uint32_t count) = 0;
  // String index of table: its record at offset (the length field; the text
  // follows at offset + 2) holds length bytes, which bytes points at (they
  // may lack a NUL, or hold one before their end; the table keeps the bytes
  // before the first NUL).
  virtual void String(BinaryTable table, std::uint32_t index, std::uint64_t offset,
                      std::uint16_t length, const char* bytes) = 0;
  // The entry count, stored at offset.
  virtual void EntryCount(std::uint64_t offset, std::uint32_t count) = 0;
  // Entry ordinal starts at offset with its frame count: stored as read,
  // count as unscrambled with the key.
  virtual void FrameCount(std::uint32_t ordinal, std::uint64_t offset, std::uint8_t stored,
                          std::uint8_t count) = 0;
  // Entry ordinal's head read whole: entry holds its frame count, stem index
  // and tails (its frames are not read yet). The stem index is at the
  // offset FrameCount gave + 1, the tails at + 3.
  virtual void EntryHead(std::uint32_t ordinal, const IndexEntry& entry) = 0;
  // Entry ordinal's count frame records, the first at offset (frame k at
  // offset + 8k).
  virtual void Frames(std::uint32_t ordinal, std::uint64_t offset, const FrameRef* refs,
                      std::size_t count) = 0;
  // The reading stopped in field: the first field the data does not hold
  // whole (or whose read failed), which begins at offset. index is the
  // string's number in table (kStringLength, kStringText), the entry's
  // ordinal (kFrameCount to kFrameRef; for kFrameRef, the frame is
  // (offset - the first frame's offset) / 8), else 0; table is meaningful
  // for the table fields only.
  virtual void RanOut(BinaryField field, BinaryTable table, std::uint32_t index,
                      std::uint64_t offset) = 0;
  // Every entry was read; the reader stopped at offset end (bytes after it
  // are never read).
  virtual void End(std::uint64_t end) = 0;
};

struct BinaryReportOptions {
  // Go on past a version other than 2006, so the rest can still be shown
  // (the result stays 11).
  bool pastWrongVersion = false;
  // Stop after the entry count (EntryCount is the last call; the result is
  // then 0).
  bool stopAfterEntryCount = false;
};

// Reads the size bytes at bytes as ReadDai reads a file holding them under a
// path whose file-name stem is key (not null; upper-cased here), telling
// observer (not null) each field, and leaves the three tables in tables (not
// null, and empty when called; its entries stay empty: none is kept). Returns what
// ReadDai returns for such a file: 0, 11 for a wrong version, 2 when the
// data runs out or no memory is left.
unsigned long ReportDaiBytes(const unsigned char* bytes, std::size_t size, const char* key,
                             CompactIndex* tables, BinaryReadObserver* observer,
                             const BinaryReportOptions& options = BinaryReportOptions());

// The same for the file at path, read in blocks as ReadDai reads it (so a
// walk that stops after the entry count reads no further than the block
// that holds it); 5 when the file cannot be opened or a read fails.
unsigned long ReportDaiFile(const char* path, const char* key, CompactIndex* tables,
                            BinaryReadObserver* observer,
                            const BinaryReportOptions& options = BinaryReportOptions());

}  // namespace dai

#endif  // DAI_INDEX_BINARY_REPORT_H_
