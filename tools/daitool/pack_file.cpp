// Reading a pack archive's two files directly (see pack_file.h).
#include "pack_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "format_config.h"
#include "hash/name_hash.h"
#include "inputs.h"
#include "pack/pack_writer.h"
#include "tool.h"

namespace daitool {
namespace {

// Formats the eight magic bytes as two-digit hex with single spaces between them, because a
// corrupt header may hold bytes that do not print. The buffer of four fits the longest piece: a
// space, two digits and the NUL.
std::string MagicText(const unsigned char* magic) {
  std::string text;
  for (int i = 0; i < 8; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", magic[i]);
    text += hex;
  }
  return text;
}

// Only exactly 1 takes the singular, so a count of 0 reads "0 bytes".
std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

// The pair check computed from the files: the index records hosts read, then
// every data byte after the header. False when the data cannot be read.
bool ComputePairCheck(const PackFiles& pack, std::uint16_t* value) {
  // The records are encoded again from the decoded entries, because OpenPackFiles keeps no raw
  // index bytes. Index bytes after the last announced record therefore do not enter the check.
  dai::PairCheck check;
  for (const PackEntry& e : pack.entries) {
    unsigned char record[dai::kPackRecordSize];
    dai::EncodePackRecord(e.record, record);
    check.Add(record, sizeof record);
  }
  // The data file's read position is shared with ReadMemberBytes, so it is set here instead of
  // relying on where the last read ended. The call moves it even though pack is const.
  if (!pack.data->Seek(static_cast<std::int64_t>(dai::kPackHeaderSize))) return false;
  std::vector<char> block(64 * 1024);
  std::int64_t left = pack.dataSize - static_cast<std::int64_t>(dai::kPackHeaderSize);
  while (left > 0) {
    // The comparison is made in 64 bits before narrowing, so a large file does not wrap. With
    // 70000 bytes left, the loop reads 65536 and then 4464.
    const std::size_t want = left < static_cast<std::int64_t>(block.size())
                                 ? static_cast<std::size_t>(left)
                                 : block.size();
    if (pack.data->Read(block.data(), want) != want) return false;
    check.Add(block.data(), want);
    left -= static_cast<std::int64_t>(want);
  }
  *value = check.Value();
  return true;
}

// Whether the two files come from one write of the pack, for packs whose
// headers carry the pair mark (pack_format.h); packs without it are not
// judged.
template <typename Add>
void CheckPair(const PackFiles& pack, const Add& add) {
  // OpenPackFiles sets these flags only after reading a full header, so this also covers a file
  // that did not open. The tests below run from cheapest to dearest and each returns on a
  // mismatch, so one call adds at most one pair problem.
  if (!pack.indexHeaderWhole || !pack.dataHeaderWhole) return;
  const dai::PackHeader& index = pack.indexHeader;
  const dai::PackHeader& data = pack.dataHeader;
  // CheckPack has already reported a wrong magic, and the mark in the eighth byte means nothing
  // without it.
  if (!dai::MagicIs(index.magic, dai::kIndexMagic) || !dai::MagicIs(data.magic, dai::kDataMagic)) {
    return;
  }
  const bool indexMarked = index.magic[7] == dai::kPairMark;
  const bool dataMarked = data.magic[7] == dai::kPairMark;
  if (!indexMarked && !dataMarked) return;
  const std::string again =
      ": the two files come from different writes of the pack (write it again)";
  // Exactly one file is marked here. The problem is placed at byte 7 of the other file, the one
  // that lacks the mark.
  if (indexMarked != dataMarked) {
    add(PackProblem::kPair, true, AtOffset(indexMarked ? pack.dataPath : pack.indexPath, 7),
        std::string("mixed pair: the ") + (indexMarked ? "index" : "data") +
            " file carries the pair check and this file does not" + again);
    return;
  }
  if (data.memberCount != index.memberCount) {
    add(PackProblem::kPair, true, AtOffset(pack.dataPath, 16),
        "mixed pair: the data file was written with " +
            Plural(static_cast<std::uint32_t>(data.memberCount), "member", "members") +
            ", the index file lists " + std::to_string(index.memberCount) + again);
    return;
  }
  // In marked packs the reserved field, at offset 14 of both headers, holds the pair check.
  // Comparing the two copies costs no read of the data.
  if (data.reserved != index.reserved) {
    add(PackProblem::kPair, true, AtOffset(pack.dataPath, 14),
        "mixed pair: pair check " + Hex16(data.reserved) + " differs from the index file's " +
            Hex16(index.reserved) + again);
    return;
  }
  // The contents are judged only when the caller asked for it and every announced record was
  // loaded. A check over part of the records would differ even for a matching pair. A data file
  // that cannot be read to its end likewise gives no verdict.
  std::uint16_t computed = 0;
  if (!pack.checkContents || pack.entries.size() != pack.recordsAnnounced ||
      !ComputePairCheck(pack, &computed)) {
    return;
  }
  if (computed != data.reserved) {
    add(PackProblem::kPair, true, AtOffset(pack.dataPath, 14),
        "the pack's contents do not match the pair check " + Hex16(data.reserved) +
            " in both headers (they give " + Hex16(computed) +
            "): a file was changed or mixed after the pack was written");
  }
}

}  // namespace

// Only the part after the last separator of either kind goes through IndexFileNameFor, so the
// directory stays as given: in "out/name" the slash is at 3, and the name starts at 4. An empty
// result means the path lacks the pack extension.
std::string IndexPathBeside(const std::string& dataPath) {
  if (!HasPackExtension(dataPath)) return std::string();
  const std::size_t slash = dataPath.find_last_of("\\/");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return dataPath.substr(0, start) + dai::IndexFileNameFor(dataPath.substr(start));
}

// False means that there is no index path or the index did not open. True does not mean the pack
// is whole: a missing data file, a short header or missing records show only in the flags and in
// the number of entries. The index is closed on return, while the data file stays open in pack for
// later reads.
bool OpenPackFiles(const std::string& dataPath, PackFiles* pack) {
  pack->dataPath = dataPath;
  pack->indexPath = IndexPathBeside(dataPath);
  if (pack->indexPath.empty()) return false;
  std::unique_ptr<dai::File> index(
      dai::File::Open(pack->indexPath.c_str(), dai::File::Mode::kRead));
  // A file that did not open counts as size -1, so one test covers both a failed open and an
  // unknown size.
  const std::int64_t indexSize = index ? index->Size() : -1;
  pack->indexOpened = indexSize >= 0;

  // The data file is tried before the index failure returns, so that CheckPack can report on both
  // files.
  pack->data.reset(dai::File::Open(dataPath.c_str(), dai::File::Mode::kRead));
  if (pack->data) {
    pack->dataOpened = true;
    pack->dataSize = pack->data->Size();
    unsigned char header[dai::kPackHeaderSize];
    if (pack->data->Read(header, sizeof header) == sizeof header) {
      pack->dataHeaderWhole = true;
      pack->dataHeader = dai::DecodePackHeader(header);
    }
  }
  if (!pack->indexOpened) return false;

  // The records are read in blocks straight into the entries: the index
  // file itself is never held whole.
  pack->indexSize = static_cast<std::uint64_t>(indexSize);
  unsigned char header[dai::kPackHeaderSize];
  // The size test also protects the unsigned subtraction below, which would wrap for an index
  // shorter than its header.
  if (pack->indexSize < dai::kPackHeaderSize ||
      index->Read(header, sizeof header) != sizeof header) {
    return true;
  }
  pack->indexHeaderWhole = true;
  pack->indexHeader = dai::DecodePackHeader(header);
  // A negative count becomes 0 for the size arithmetic. The header keeps the raw value, which
  // CheckPack reports.
  pack->recordsAnnounced = pack->indexHeader.memberCount > 0
                               ? static_cast<std::size_t>(pack->indexHeader.memberCount)
                               : 0;
  // The division drops a partial record at the end. Taking the smaller of this and the announced
  // count bounds the reservation by the real file size, whatever count the header claims.
  const std::uint64_t available = (pack->indexSize - dai::kPackHeaderSize) / dai::kPackRecordSize;
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::uint64_t>(available, static_cast<std::uint64_t>(pack->recordsAnnounced)));
  pack->entries.reserve(n);
  constexpr std::size_t kBlockRecords = 4096;
  std::vector<unsigned char> block(kBlockRecords * dai::kPackRecordSize);
  // The inner loop advances i, one step per decoded record. For n = 5000 the blocks are 4096 and
  // then 904 records.
  for (std::size_t i = 0; i < n;) {
    const std::size_t take = std::min(kBlockRecords, n - i);
    const std::size_t got = index->Read(block.data(), take * dai::kPackRecordSize);
    for (std::size_t k = 0; k < got / dai::kPackRecordSize; ++k, ++i) {
      PackEntry e;
      e.number = static_cast<std::uint32_t>(i);
      e.record = dai::DecodePackRecord(block.data() + k * dai::kPackRecordSize);
      e.offset = dai::MemberOffset(e.record);
      e.size = dai::MemberSize(e.record);
      pack->entries.push_back(e);
    }
    if (got < take * dai::kPackRecordSize) break;  // a read error: the records so far
  }
  return true;
}

// Scans in index order and returns the first match, so of several records with one hash the
// earliest is found. The pointer is valid only while pack.entries is unchanged.
const PackEntry* FindEntry(const PackFiles& pack, std::uint32_t hash) {
  for (const PackEntry& e : pack.entries) {
    if (e.record.nameHash == hash) return &e;
  }
  return nullptr;
}

// Gives the member's plain bytes: checks the range, reads the stored bytes, then undoes the key on
// the first eight. On failure bytes may already be resized or partly filled, so it is to be used
// only after true.
bool ReadMemberBytes(PackFiles& pack, const PackEntry& entry, std::string* bytes,
                     std::string* error) {
  if (!pack.data) {
    *error = pack.dataPath + ": error: cannot open the pack's data file";
    return false;
  }
  // The sum is made in 64 bits, since an offset near the 32-bit limit plus a size can pass it. An
  // end equal to the data size is still inside. Testing before the assign below also avoids
  // allocating for a size the file cannot hold.
  const std::int64_t end = static_cast<std::int64_t>(entry.offset) + entry.size;
  if (entry.offset < 0 || end > pack.dataSize) {
    *error = AtOffset(pack.indexPath, entry.RecordOffset()) + ": error: the member lies at " +
             std::to_string(entry.offset) + " to " + std::to_string(end) +
             ", outside the data file (" + std::to_string(pack.dataSize) + " bytes)";
    return false;
  }
  // An empty member succeeds with an empty string: the seek still runs, but the read is skipped.
  bytes->assign(entry.size, '\0');
  if (!pack.data->Seek(entry.offset) ||
      (entry.size > 0 && pack.data->Read(&(*bytes)[0], entry.size) != entry.size)) {
    *error = AtOffset(pack.dataPath, static_cast<std::uint64_t>(entry.offset)) +
             ": error: cannot read the member's bytes";
    return false;
  }
  // The key byte depends on the position within the member, not within the file. A member of 3
  // bytes has just those 3 changed.
  for (std::size_t k = 0; k < 8 && k < bytes->size(); ++k) {
    (*bytes)[k] = static_cast<char>((*bytes)[k] ^ dai::MemberKeyByte(static_cast<unsigned>(k)));
  }
  return true;
}

std::string DescribeEntry(const PackEntry& entry, const NameBook& names) {
  std::string text =
      "record " + std::to_string(entry.number) + " (hash " + Hex32(entry.record.nameHash);
  const std::string name = names.Display(entry.record.nameHash);
  if (!name.empty()) text += ", " + name;
  return text + ")";
}

// Gathers problems instead of stopping at the first, and works on whatever OpenPackFiles managed
// to load, even after it returned false: without an index there are no entries, and the member
// loops do nothing. The second argument of add separates errors (true) from findings that are only
// worth a warning (false).
std::vector<PackProblem> CheckPack(const PackFiles& pack, const std::string& hostName,
                                   const NameBook& names) {
  std::vector<PackProblem> problems;
  auto add = [&problems](PackProblem::Kind kind, bool error, std::string where,
                         std::string message) {
    problems.push_back(PackProblem{kind, error, std::move(where), std::move(message)});
  };
  // The index header carries the hash of the pack name, and the data header that of the index file
  // name. Both expected values come from hostName, not from the paths on disk, so a renamed pack
  // is judged by the name hosts pass.
  const std::string hostIndexName = dai::IndexFileNameFor(hostName);

  // The index file.
  if (!pack.indexOpened) {
    add(PackProblem::kFile, true, pack.indexPath,
        "cannot open the pack's index file: " + WhyCannotRead(pack.indexPath));
  } else if (!pack.indexHeaderWhole) {
    add(PackProblem::kHeader, true, AtOffset(pack.indexPath, 0),
        "the file holds " + Plural(pack.indexSize, "byte", "bytes") +
            ", too few for the 20-byte header");
  } else {
    const dai::PackHeader& h = pack.indexHeader;
    // A header without its magic is corrupt, and its other fields say
    // nothing about the name.
    const bool magic = dai::MagicIs(h.magic, dai::kIndexMagic);
    if (!magic) {
      add(PackProblem::kHeader, true, AtOffset(pack.indexPath, 0),
          "the header is corrupt: magic is " + MagicText(h.magic) +
              ", not \"pack.i\" and a NUL byte");
    }
    const std::uint32_t want = dai::NameHash(hostName.c_str());
    if (magic && h.companionHash != want) {
      add(PackProblem::kName, true, AtOffset(pack.indexPath, 8),
          "companion hash " + Hex32(h.companionHash) + " is not the hash of the pack name " +
              Quoted(hostName) + " (" + Hex32(want) +
              "): the pack was made under another name (hosts must pass that name; give it "
              "with --name)");
    }
    if (h.version != dai::kPackVersion) {
      add(PackProblem::kHeader, true, AtOffset(pack.indexPath, 12),
          "version " + std::to_string(h.version) + ", not 1001");
    }
    if (h.memberCount < 0) {
      add(PackProblem::kRecords, true, AtOffset(pack.indexPath, 16),
          "member count " + std::to_string(h.memberCount) +
              " is negative: hosts find no member at all");
    }
    // Computed in 64 bits from the clamped count, so a negative count gives just the header size.
    const std::uint64_t wantSize =
        dai::kPackHeaderSize +
        static_cast<std::uint64_t>(pack.recordsAnnounced) * dai::kPackRecordSize;
    if (pack.indexSize < wantSize) {
      add(PackProblem::kRecords, true, AtOffset(pack.indexPath, pack.indexSize),
          "the header announces " + Plural(pack.recordsAnnounced, "record", "records") +
              " but the file ends after " +
              Plural(pack.entries.size(), "whole record", "whole records"));
    } else if (pack.indexSize > wantSize) {
      add(PackProblem::kRecords, false, AtOffset(pack.indexPath, wantSize),
          Plural(pack.indexSize - wantSize, "byte", "bytes") +
              " after the last announced record are never read");
    }
  }

  // The data file.
  if (!pack.dataOpened) {
    add(PackProblem::kFile, true, pack.dataPath,
        "cannot open the pack's data file: " + WhyCannotRead(pack.dataPath));
  } else if (!pack.dataHeaderWhole) {
    // The size is clamped at 0 because a negative one would turn into a huge unsigned number in
    // the message.
    add(PackProblem::kHeader, true, AtOffset(pack.dataPath, 0),
        "the file holds " +
            Plural(static_cast<std::uint64_t>(std::max<std::int64_t>(pack.dataSize, 0)), "byte",
                   "bytes") +
            ", too few for the 20-byte header");
  } else {
    const dai::PackHeader& h = pack.dataHeader;
    const bool magic = dai::MagicIs(h.magic, dai::kDataMagic);
    if (!magic) {
      add(PackProblem::kHeader, true, AtOffset(pack.dataPath, 0),
          "the header is corrupt: magic is " + MagicText(h.magic) +
              ", not \"pack.m\" and a NUL byte");
    }
    const std::uint32_t want = dai::NameHash(hostIndexName.c_str());
    if (magic && h.companionHash != want) {
      add(PackProblem::kName, true, AtOffset(pack.dataPath, 8),
          "companion hash " + Hex32(h.companionHash) + " is not the hash of the index file name " +
              Quoted(hostIndexName) + " (" + Hex32(want) + ")");
    }
    if (h.version != dai::kPackVersion) {
      add(PackProblem::kHeader, true, AtOffset(pack.dataPath, 12),
          "version " + std::to_string(h.version) + ", not 1001");
    }
  }

  CheckPair(pack, add);

  // The members.
  // Records whose hash an earlier record has, with that first record: found
  // by sorting (hash, number) pairs, so the table is as small as the pairs.
  std::unordered_map<std::uint32_t, std::uint32_t> firstOfRepeat;  // number -> first number
  {
    // Each key has the hash in its upper 32 bits and the record number in the lower, so sorting
    // puts equal hashes together with the lowest number first. Hashes 7, 5, 7 in records 0, 1, 2
    // sort as (5,1), (7,0), (7,2), which maps record 2 to record 0.
    std::vector<std::uint64_t> byHash;
    byHash.reserve(pack.entries.size());
    for (const PackEntry& e : pack.entries) {
      byHash.push_back(static_cast<std::uint64_t>(e.record.nameHash) << 32 | e.number);
    }
    std::sort(byHash.begin(), byHash.end());
    for (std::size_t i = 1; i < byHash.size(); ++i) {
      std::size_t first = i - 1;
      // Runs to the end of a group of equal hashes, leaving i at the first key of the next one.
      // The outer increment then makes that key the new first, so no group is skipped.
      while (i < byHash.size() && byHash[i] >> 32 == byHash[first] >> 32) {
        firstOfRepeat.emplace(static_cast<std::uint32_t>(byHash[i]),
                              static_cast<std::uint32_t>(byHash[first]));
        ++i;
      }
    }
  }
  for (const PackEntry& e : pack.entries) {
    const std::string where = AtOffset(pack.indexPath, e.RecordOffset());
    const std::string what = DescribeEntry(e, names);
    const std::int64_t end = static_cast<std::int64_t>(e.offset) + e.size;
    // The range tests form one chain, so a record gets at most one range problem. The last test
    // needs an opened data file, as there is no size to compare with otherwise.
    if (e.offset < 0) {
      add(PackProblem::kRange, true, where,
          what + ": member offset " + std::to_string(e.offset) + " is negative");
    } else if (e.offset < static_cast<std::int64_t>(dai::kPackHeaderSize)) {
      add(PackProblem::kRange, true, where,
          what + ": member at offset " + std::to_string(e.offset) +
              " lies inside the data file's 20-byte header");
    } else if (pack.dataOpened && end > pack.dataSize) {
      add(PackProblem::kRange, true, where,
          what + ": member bytes " + std::to_string(e.offset) + " to " + std::to_string(end) +
              " run past the end of the data file (" +
              Plural(static_cast<std::uint64_t>(pack.dataSize), "byte", "bytes") + ")");
    }
    // The low two bits of the hash give the shift, 0 to 3. With shift 3 the mask is 7, so a size
    // code of 0x25 leaves 5 and is reported. It is a warning because decoding ignores those bits.
    const unsigned shift = e.record.nameHash & 3u;
    if ((e.record.sizeCode & ((1u << shift) - 1u)) != 0) {
      add(PackProblem::kCode, false, where,
          what + ": size code " + Hex32(e.record.sizeCode) + " has bits below bit " +
              std::to_string(shift) + " set, which the size decoding drops");
    }
    // The first record of a group is not in the map, so three records with one hash give two
    // problems, both naming the first.
    const auto repeat = firstOfRepeat.find(e.number);
    if (repeat != firstOfRepeat.end()) {
      add(PackProblem::kDuplicate, true, where,
          what + " has the same hash as record " + std::to_string(repeat->second) +
              ": hosts only ever find record " + std::to_string(repeat->second));
    }
  }

  // Overlapping members (sorted by offset; each against the furthest end so far).
  std::vector<const PackEntry*> byOffset;
  // Empty members take up no bytes and cannot overlap, and negative offsets were reported above.
  for (const PackEntry& e : pack.entries) {
    if (e.offset >= 0 && e.size > 0) byOffset.push_back(&e);
  }
  // Equal offsets are ordered by record number, since std::sort alone would leave their order, and
  // so the messages, unspecified.
  std::sort(byOffset.begin(), byOffset.end(), [](const PackEntry* a, const PackEntry* b) {
    return a->offset != b->offset ? a->offset < b->offset : a->number < b->number;
  });
  // Holds the member with the furthest end so far, which need not be the previous one. With
  // members at 20-120, 30-40 and 50-60, the third overlaps the first, and a comparison with its
  // neighbour alone would miss it. A member that starts exactly at the furthest end does not
  // overlap.
  const PackEntry* reach = nullptr;
  for (const PackEntry* e : byOffset) {
    if (reach != nullptr && static_cast<std::int64_t>(e->offset) <
                                static_cast<std::int64_t>(reach->offset) + reach->size) {
      add(PackProblem::kOverlap, false, AtOffset(pack.indexPath, e->RecordOffset()),
          DescribeEntry(*e, names) + " overlaps " + DescribeEntry(*reach, names) +
              " in the data file (from offset " + std::to_string(e->offset) + ")");
    }
    if (reach == nullptr || static_cast<std::int64_t>(e->offset) + e->size >
                                static_cast<std::int64_t>(reach->offset) + reach->size) {
      reach = e;
    }
  }

  // Names that hash alike.
  for (std::uint32_t hash : names.Collisions()) {
    // A collision matters only if the pack has a record with that hash. Names in the book that the
    // pack does not use are passed over.
    if (FindEntry(pack, hash) == nullptr) continue;
    add(PackProblem::kDuplicate, false, pack.indexPath,
        "the names " + names.Display(hash) + " all hash to " + Hex32(hash) +
            ": the pack can hold only one of them");
  }
  return problems;
}

}  // namespace daitool
