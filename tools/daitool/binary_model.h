// A binary index file (the form loaded out of packs as ".inx") with the
// offset of every field, for dump and for messages that point into the file:
// what the library's plain-file reader (ReadDai's steps, index/binary_report.h)
// tells as it reads the bytes. Names and paths are decoded with the library's
// decoders.
#ifndef DAITOOL_BINARY_MODEL_H_
#define DAITOOL_BINARY_MODEL_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "index/index_file.h"
#include "index/tables.h"

namespace daitool {

struct BinString {
  std::string text;  // up to the first NUL
  std::uint64_t offset = 0;
  std::uint16_t length = 0;
};

struct BinFrame {
  dai::FrameRef ref{};
  std::uint64_t offset = 0;
};

struct BinEntry {
  std::uint64_t offset = 0;
  std::uint8_t stored = 0;      // the frame count as stored (scrambled)
  std::uint8_t frameCount = 0;  // unscrambled with the key
  std::uint16_t stemIndex = 0;
  char firstTail = 0;
  char secondTail = 0;
  std::vector<BinFrame> frames;
};

struct BinIndex {
  unsigned char magic[8] = {};
  std::uint32_t version = 0;
  std::vector<BinString> directories;
  std::vector<BinString> extensions;
  std::vector<BinString> stems;
  std::uint32_t entryCount = 0;
  std::vector<BinEntry> entries;  // the complete ones
  std::string key;                // the frame-count key used
  // Where the bytes ran out before the counts were satisfied (readers then
  // fail with code 2); empty when the file is whole.
  std::string truncatedIn;
  std::uint64_t truncatedAt = 0;
  std::uint64_t end = 0;       // offset after the last entry read
  std::uint64_t trailing = 0;  // bytes after the last entry (never read)
  dai::CompactIndex compact;   // the tables, for decoding
  // What ReadDai returns for a file holding the bytes under the key's stem:
  // 0, 11 for a wrong version, 2 when the bytes run out.
  unsigned long code = 0;
};

// Reads bytes, unscrambling frame counts with key (upper-cased here); out
// must be fresh. Reads on past a wrong version, so its contents can still be
// shown. Throws std::bad_alloc when the tables cannot be had.
void ParseBinaryIndex(const std::string& bytes, const std::string& key, BinIndex* out);
// The same, handing each complete entry (with its number) to each instead of
// keeping it, so only the header and tables stay in out; out->entries stays
// empty. For a walk over a large index in memory of the tables' size.
void ParseBinaryIndex(const std::string& bytes, const std::string& key, BinIndex* out,
                      const std::function<void(std::size_t, const BinEntry&)>& each);

// The entry count of the binary index file path (after its header and
// tables), read in blocks up to the count and no further; false when the
// file cannot be opened or ends before the count.
bool BinaryFileEntryCount(const std::string& path, std::uint32_t* count);

// The frame-count key of a file: its upper-cased file-name stem.
std::string FrameCountKeyOf(const std::string& path);

// An entry's name, or why it cannot be decoded. capacity as the caller that
// matters would pass it (256 for loading, 260 for conversion to text).
unsigned long DecodeEntryName(const BinIndex& index, const BinEntry& entry, std::size_t capacity,
                              std::string* name);
unsigned long DecodeFrame(const BinIndex& index, const BinFrame& frame, std::size_t capacity,
                          std::string* path);

}  // namespace daitool

#endif  // DAITOOL_BINARY_MODEL_H_
