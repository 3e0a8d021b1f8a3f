// The pack archive: a data file (".mpq") and beside it an index file (".idx")
// whose name is the data file's path lower-cased with ".idx" in place of
// ".mpq". Both little-endian; shared by the reader and the pack writer.
//
// Both files begin with a 20-byte header:
//   offset  size  field
//   0       8     magic: "pack.i" (index) or "pack.m" (data), NUL at offset 6;
//                 offset 7 is not examined
//   8       4     companionHash: index file: NameHash of the data file's name
//                 as hosts pass it; data file: NameHash of the index file name
//   12      2     version: 1001
//   14      2     reserved
//   16      4     memberCount (index file, signed); not examined in the data file
//
// The index file then holds memberCount 12-byte records:
//   0  4  nameHash    NameHash of the member's path
//   4  4  sizeCode    size << (nameHash & 3)
//   8  4  offsetCode  A + (nameHash & 15) - sizeCode - offset   (mod 2^32)
// with A = kOffsetAddend. Offsets are signed 32-bit. A member's bytes lie at
// its offset in the data file, the first eight XOR-scrambled with kMemberKey.
//
// The pair check. A pack's two files are written separately, so a crash or
// another writer could leave the data file of one write beside the index file
// of another. The pack writer therefore marks both headers: kPairMark at
// offset 7 of the magic, and in the reserved field the same 16-bit check of
// the pack's contents (PairCheck); the data header's memberCount repeats the
// index header's. Readers that do not know the check never examine these
// bytes (hosts and the library read the magic up to its NUL, the companion
// hashes, the versions and the index's count only), so marked packs open as
// any other and packs written before the mark existed read as before. A
// checker finds a mixed pair by comparing the two headers and by computing
// the check again.
#ifndef DAI_PACK_PACK_FORMAT_H_
#define DAI_PACK_PACK_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format_config.h"
#include "platform/endian.h"

namespace dai {

// The extensions of the two files (lower case), each kPackExtensionLength
// characters.
constexpr char kPackDataExtension[] = ".mpq";
constexpr char kPackIndexExtension[] = ".idx";
constexpr std::size_t kPackExtensionLength = 4;
// The first bytes of every member, stored XOR-scrambled with kMemberKey.
constexpr std::uint32_t kScrambledBytes = 8;

constexpr std::size_t kPackHeaderSize = 20;
constexpr std::size_t kPackRecordSize = 12;
constexpr std::uint16_t kPackVersion = 1001;
constexpr char kIndexMagic[] = "pack.i";
constexpr char kDataMagic[] = "pack.m";

struct PackHeader {
  unsigned char magic[8];
  std::uint32_t companionHash;
  std::uint16_t version;
  std::uint16_t reserved;
  std::int32_t memberCount;
};

inline PackHeader DecodePackHeader(const unsigned char* b) {
  PackHeader h;
  std::memcpy(h.magic, b, 8);
  h.companionHash = LoadLE32(b + 8);
  h.version = LoadLE16(b + 12);
  h.reserved = LoadLE16(b + 14);
  h.memberCount = static_cast<std::int32_t>(LoadLE32(b + 16));
  return h;
}

inline void EncodePackHeader(const PackHeader& h, unsigned char* b) {
  std::memcpy(b, h.magic, 8);
  StoreLE32(b + 8, h.companionHash);
  StoreLE16(b + 12, h.version);
  StoreLE16(b + 14, h.reserved);
  StoreLE32(b + 16, static_cast<std::uint32_t>(h.memberCount));
}

// True when the 8 magic bytes hold want (6 characters) and a NUL at offset 6.
inline bool MagicIs(const unsigned char* magic, const char* want) {
  return std::memcmp(magic, want, 7) == 0;
}

// The byte at offset 7 of both magics in a pack that carries the pair check.
constexpr unsigned char kPairMark = 0xA5;

// The pair check of a pack: FNV-1a over the index file's records (the
// memberCount records after its header) and then every byte of the data
// file after its header, as stored, folded to 16 bits; never 0.
class PairCheck {
 public:
  void Add(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * 16777619u;
  }
  std::uint16_t Value() const {
    const std::uint16_t folded = static_cast<std::uint16_t>((hash_ >> 16) ^ (hash_ & 0xFFFFu));
    return folded == 0 ? 1 : folded;
  }

 private:
  std::uint32_t hash_ = 2166136261u;
};

struct PackIndexRecord {
  std::uint32_t nameHash;
  std::uint32_t sizeCode;
  std::uint32_t offsetCode;
};

inline PackIndexRecord DecodePackRecord(const unsigned char* b) {
  return PackIndexRecord{LoadLE32(b), LoadLE32(b + 4), LoadLE32(b + 8)};
}

inline void EncodePackRecord(const PackIndexRecord& r, unsigned char* b) {
  StoreLE32(b, r.nameHash);
  StoreLE32(b + 4, r.sizeCode);
  StoreLE32(b + 8, r.offsetCode);
}

inline std::uint32_t MemberSize(const PackIndexRecord& r) {
  return r.sizeCode >> (r.nameHash & 3u);
}

// The member's offset as the signed 32-bit number it is used as.
inline std::int32_t MemberOffset(const PackIndexRecord& r) {
  return static_cast<std::int32_t>(kOffsetAddend + (r.nameHash & 15u) - r.offsetCode - r.sizeCode);
}

// The record of a member of size bytes at offset; false when the size cannot
// be coded (size << (hash & 3) must fit 32 bits) or offset is not below 2^31.
inline bool EncodeMemberRecord(std::uint32_t nameHash, std::uint64_t size, std::uint64_t offset,
                               PackIndexRecord* record) {
  const unsigned shift = nameHash & 3u;
  if ((size << shift) > 0xFFFFFFFFull || offset > 0x7FFFFFFFull) return false;
  record->nameHash = nameHash;
  record->sizeCode = static_cast<std::uint32_t>(size << shift);
  record->offsetCode =
      kOffsetAddend + (nameHash & 15u) - record->sizeCode - static_cast<std::uint32_t>(offset);
  return true;
}

}  // namespace dai

#endif  // DAI_PACK_PACK_FORMAT_H_
