// A pack archive read directly from its two files, without the library's
// pack cache: both headers, every index record, and the members' bytes. Used
// by list, verify and extract, and to explain why a host could not open a
// member.
#ifndef DAITOOL_PACK_FILE_H_
#define DAITOOL_PACK_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "names.h"
#include "pack/pack_format.h"
#include "platform/file.h"

namespace daitool {

// One index record as hosts read it. Kept small: a pack of N records holds N
// of these, and the tool stays within a few times the index file's size.
struct PackEntry {
  std::uint32_t number = 0;  // position among the index records, from 0
  dai::PackIndexRecord record{};
  std::int32_t offset = 0;  // the member's offset in the data file, as hosts decode it
  std::uint32_t size = 0;   // the member's size in bytes
  // Where the record lies in the index file.
  std::uint64_t RecordOffset() const {
    return dai::kPackHeaderSize + static_cast<std::uint64_t>(number) * dai::kPackRecordSize;
  }
};

struct PackFiles {
  std::string dataPath;   // the data file, as given
  std::string indexPath;  // the index file beside it
  bool indexOpened = false;
  bool dataOpened = false;
  std::uint64_t indexSize = 0;  // the index file's size in bytes
  std::int64_t dataSize = -1;   // -1 when the data file cannot be opened
  bool indexHeaderWhole = false;
  bool dataHeaderWhole = false;
  dai::PackHeader indexHeader{};
  dai::PackHeader dataHeader{};
  std::size_t recordsAnnounced = 0;  // memberCount, 0 when negative
  // The records hosts read: the first recordsAnnounced ones the file holds.
  std::vector<PackEntry> entries;
  std::unique_ptr<dai::File> data;
  // CheckPack reads the whole data file to recompute the pair check (verify
  // sets it; the other commands compare the headers only).
  bool checkContents = false;
};

// The index file beside the data file dataPath, as the pack writer names it:
// the file name lower-cased with ".idx" in place of ".mpq", the directory as
// given. (Hosts derive it by lower-casing the whole path; on POSIX the file
// layer's case-insensitive resolution finds the same file.) Empty when
// dataPath does not end in ".mpq".
std::string IndexPathBeside(const std::string& dataPath);

// Opens the pack whose data file is dataPath (must end in ".mpq"). Fills what
// can be read; returns false only when the index file cannot be read at all.
bool OpenPackFiles(const std::string& dataPath, PackFiles* pack);

// The first record with hash, as hosts find it; null when none.
const PackEntry* FindEntry(const PackFiles& pack, std::uint32_t hash);

// The member's bytes as hosts read them (first eight descrambled). False with
// a message when its range does not lie inside the data file.
bool ReadMemberBytes(PackFiles& pack, const PackEntry& entry, std::string* bytes,
                     std::string* error);

// One thing wrong with a pack.
struct PackProblem {
  // kName: a companion hash that is not the hash of the name the pack was
  // opened under (the headers are otherwise sound). kPair: the data file and
  // the index file come from different writes of the pack.
  enum Kind { kFile, kHeader, kName, kRecords, kRange, kDuplicate, kOverlap, kCode, kPair };
  Kind kind;
  bool error;         // false: a warning
  std::string where;  // "FILE: offset N" or "FILE"
  std::string message;
};

// Everything wrong with the pack for a host that opens it as hostName: the
// headers (magics, companion hashes, versions), a data file and an index file
// from different writes (the pair check of pack_format.h), the record area, every
// member's range, duplicate hashes, overlapping members and size codes that
// lose bits. names (may be empty) names members in the messages.
std::vector<PackProblem> CheckPack(const PackFiles& pack, const std::string& hostName,
                                   const NameBook& names);

// "record 3 (hash 0x..., 'ani\\hero.ani')" for messages.
std::string DescribeEntry(const PackEntry& entry, const NameBook& names);

}  // namespace daitool

#endif  // DAITOOL_PACK_FILE_H_
