// The in-pack loader of the binary index form (layout in binary_format.h):
// LoadInx reads a pack member whole through ReadMember into the look-up
// form's block, where its frame records stay, entries keyed by the NameHash
// of their decoded names. It takes the fields in the order the plain-file
// reader does (binary_fields.h) and knows the member's size, so it never
// reads past the member's end.
//
// Data that runs out before the counts in the file are satisfied fails the
// read with code 2 (a read that fails although the bytes are there gives 5),
// and no string or frame array is allocated larger than the bytes left could
// fill: a huge count in a tiny file fails at once.
#include <cassert>
#include <cstring>
#include <utility>

#include "dai/DaiResult.h"
#include "hash/name_hash.h"
#include "index/binary_fields.h"
#include "index/binary_format.h"
#include "index/index_file.h"
#include "index/name_decode.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "platform/endian.h"
#include "platform/path_split.h"
#include "platform/word_bytes.h"

namespace dai {
namespace {

using binary_fields::MakeKey;
using binary_fields::NoReport;
using binary_fields::ReadHeader;
using binary_fields::ReadTablesAndCount;
using binary_fields::Shortfall;

// Entry names are decoded into this many bytes: a stem too long for it fails
// the load with 16.
constexpr std::size_t kNameCapacity = 256;

// The bytes of a member read whole into memory: size bytes, of which the
// first got arrived (fewer when the read failed part-way). Takes fields as
// BlockSource does, with the same two ways to fail.
class MemoryBytes {
 public:
  MemoryBytes(unsigned char* data, std::uint64_t size, std::uint64_t got)
      : data_(data), size_(size), got_(got < size ? got : size) {}

  std::uint64_t Position() const { return at_; }
  std::uint64_t Offset() const { return at_; }  // the same, as the shared steps ask it
  // The bytes that arrived: data() up to data() + Arrived() may be read.
  std::size_t Arrived() const { return static_cast<std::size_t>(got_); }
  unsigned char* data() const { return data_; }

  // 0 when the n bytes from position at arrived; 2 when the member does not
  // hold them; 5 when it does but the read did not deliver them.
  unsigned long CheckAt(std::uint64_t at, std::uint64_t n) const {
    if (n > size_ - at) return DAI_E_GENERAL;
    if (n > got_ - at) return DAI_E_CANNOT_OPEN;
    return DAI_OK;
  }

  // For loops that keep the position in a local: the member's size, where
  // to go on from, and a failure found with CheckAt's codes (2 or 5).
  std::uint64_t Size() const { return size_; }
  void SetPosition(std::uint64_t at) { at_ = at; }
  void Fail(unsigned long code) { failed_ = code == DAI_E_CANNOT_OPEN; }

  bool Take(void* buffer, std::uint32_t elementSize, std::uint32_t count) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(elementSize) * count;
    const unsigned long check = CheckAt(at_, bytes);
    if (check != DAI_OK) {
      Fail(check);
      return false;
    }
    std::memcpy(buffer, data_ + at_, static_cast<std::size_t>(bytes));
    at_ += bytes;
    return true;
  }
  bool ReadFailed() const { return failed_; }

 private:
  unsigned char* data_;
  std::uint64_t size_;
  std::uint64_t got_;
  std::uint64_t at_ = 0;
  bool failed_ = false;
};

// Strings of up to this many bytes are moved as one block.
constexpr std::size_t kShortString = 32;

// The length of the string in the first length (at most kShortString)
// bytes at text, up to its first NUL (length when there is none); text may be
// read for kShortString bytes.
inline std::size_t ShortLength(const unsigned char* text, std::size_t length) {
  assert(length <= kShortString);
  for (std::size_t i = 0; i < length; i += 8) {
    const std::uint64_t nul = MarkZeroBytes(LoadLE64(text + i));
    if (nul != 0) {
      const std::size_t at = i + static_cast<std::size_t>(LowestMarkedByte(nul));
      return at < length ? at : length;
    }
  }
  return length;
}

// ReadStrings for a member read whole: the strings stay in its bytes. Each
// is moved down over the record heads before it and terminated there (a
// record of n bytes gives at most n - 1 characters and a NUL, so the packed
// strings never reach a record not yet read), and the table borrows them.
// Same results and failures as the copying form.
unsigned long ReadStrings(MemoryBytes& source, std::uint32_t count, StringTable* table,
                          Array<char>*, BinaryTable, binary_fields::NoReport&) {
  // The position and bounds are kept in locals: the string stores may alias
  // anything, and would make every field read wait for them.
  unsigned char* const data = source.data();
  const std::uint64_t size = source.Size();
  const std::uint64_t arrived = source.Arrived();
  std::uint64_t at = source.Position();
  // Mostly the whole member arrived, and then only its size counts.
  const bool allArrived = arrived == size;
  const auto need = [&](std::uint64_t n) -> bool {
    if (allArrived && n <= size - at) return true;
    const unsigned long code = source.CheckAt(at, n);
    if (code != DAI_OK) source.Fail(code);
    return code == DAI_OK;
  };
  Array<std::uint32_t> offsets;
  const std::uint64_t room = (size - at) / 2;  // a record takes at least 2 bytes
  if (!offsets.Resize(static_cast<std::size_t>(count < room ? count : room))) return DAI_E_GENERAL;
  unsigned char* const base = data + at;
  unsigned char* out = base;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!need(2)) return Shortfall(source);
    const std::uint16_t length = LoadLE16(data + at);
    at += 2;
    if (!need(length)) return Shortfall(source);
    const unsigned char* in = data + at;
    at += length;
    std::size_t used;
    if (length <= kShortString && kShortString <= arrived - (at - length) &&
        out + kShortString <= in + length) {
      // A short string moves as one 32-byte block: the block's end stays
      // within this record, so nothing unread is overwritten, and both
      // blocks lie within the bytes that arrived.
      assert(out + kShortString <= in + length);
      assert(static_cast<std::uint64_t>(in - data) + kShortString <= arrived);
      used = ShortLength(in, length);
      std::uint64_t block[kShortString / 8];  // all loaded before any is stored
      std::memcpy(block, in, kShortString);
      std::memcpy(out, block, kShortString);
    } else {
      const void* nul = length == 0 ? nullptr : std::memchr(in, '\0', length);
      used = nul == nullptr ? length
                            : static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - in);
      if (used != 0) std::memmove(out, in, used);
    }
    out[used] = '\0';
    offsets[i] = static_cast<std::uint32_t>(out - base);  // i < room: each record took 2 bytes
    out += used + 1;
  }
  source.SetPosition(at);
  offsets.Truncate(count);  // every record took 2 bytes: count <= room
  PackedStrings strings;
  strings.Borrow(reinterpret_cast<const char*>(base), static_cast<std::size_t>(out - base),
                 std::move(offsets));
  table->Assign(std::move(strings));
  return DAI_OK;
}

// DecodeName into a hashing slot for the common case, a name whose stem is
// in range and shorter than 30 characters and lies in the member's bytes
// with 32 of them to read: the stem is copied as one fixed-size block (the
// slot has room), then the tails and the NUL. False for any other name,
// which DecodeName then decodes (with its tests and codes; none of them can
// fail a name taken here).
inline bool DecodeShortName(const StringTable& stems, const unsigned char* data,
                            std::uint64_t arrived, std::uint16_t stemIndex, char firstTail,
                            char secondTail, char* slot) {
  constexpr std::size_t kBlock = 32;
  static_assert(kBlock <= kNameSlotBytes, "the block fits a slot");
  if (stemIndex >= kTwoCharName || stemIndex >= stems.Count()) return false;
  const std::size_t length = stems.Length(stemIndex);
  const char* stem = stems.Get(stemIndex);
  const char* start = reinterpret_cast<const char*>(data);
  if (length + 3 > kBlock || stem < start || arrived < kBlock ||
      static_cast<std::uint64_t>(stem - start) > arrived - kBlock) {
    return false;
  }
  std::memcpy(slot, stem, kBlock);
  slot[length] = firstTail;
  slot[length + 1] = secondTail;
  slot[length + 2] = '\0';
  return true;
}

// The count entries of a member into compact's look-up table: each entry's
// head is taken and its name decoded, in file order, and its frame records
// are left in the block, where the entry points at them. The names are
// hashed a batch at a time (NameHashesOfSlots), which changes nothing about which
// failure is reported: hashing cannot fail. 0, or the code of the first
// failure (2 when the memory cannot be had).
unsigned long ReadLookupEntries(MemoryBytes& bytes, std::uint32_t count, const char* key,
                                std::size_t keyLength, CompactIndex* compact) {
  // The position and bounds are kept in locals: the name stores may alias
  // anything, and would make every field read wait for them.
  const unsigned char* const data = bytes.data();
  const std::uint64_t size = bytes.Size();
  const std::uint64_t arrived = bytes.Arrived();
  std::uint64_t at = bytes.Position();
  // 0 when the next n bytes arrived, else CheckAt's code. Mostly the whole
  // member arrived, and then only its size counts.
  const bool allArrived = arrived == size;
  const auto need = [&](std::uint64_t n) -> unsigned long {
    if (allArrived) return n > size - at ? DAI_E_GENERAL : DAI_OK;
    return bytes.CheckAt(at, n);
  };

  LookupTable& table = compact->lookup;
  // No more entries than the bytes left could hold: entry i is written only
  // when its head arrived, so i stays below room.
  const std::uint64_t room = (size - at) / kEntryHeaderSize;
  if (!table.entries.Resize(static_cast<std::size_t>(count < room ? count : room))) {
    return DAI_E_GENERAL;
  }
  LookupEntry* const entries = table.entries.data();

  // Names are decoded into hashing slots, whose bytes are all written
  // before any is read.
  constexpr std::size_t kBatch = 32;
  static_assert(kNameCapacity <= kNameSlotBytes, "a decoded name fits its slot");
  char names[kBatch][kNameSlotBytes] = {};
  const char* batch[kBatch];
  std::uint32_t hashes[kBatch];
  for (std::size_t i = 0; i < kBatch; ++i) batch[i] = names[i];
  std::size_t pending = 0;  // entries whose hash is still to be set

  std::size_t keyAt = 0;  // ordinal % keyLength, kept without a division
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned long code = need(1);
    if (code != DAI_OK) return code;
    const unsigned char keyByte = keyLength == 0 ? 0 : static_cast<unsigned char>(key[keyAt]);
    if (keyLength != 0 && ++keyAt == keyLength) keyAt = 0;
    const std::uint8_t frames = UnscrambleFrameCount(data[at], keyByte);
    at += 1;
    const std::uint64_t recordBytes = static_cast<std::uint64_t>(frames) * kFrameRefSize;
    if (kEntryHeaderSize - 1 + recordBytes > size - at) return DAI_E_GENERAL;
    // Stem index, then the two tails; each can only be missing when the
    // entry did not arrive whole.
    const unsigned char* head = data + at;
    // Mostly the whole entry arrived, and one check covers it; else each
    // field is checked when it is taken, so the first missing one reports.
    const bool whole = need(4 + recordBytes) == DAI_OK;
    if (!whole && (code = need(2)) != DAI_OK) return code;
    const std::uint16_t stemIndex = LoadLE16(head);
    if (!whole && (code = need(4)) != DAI_OK) return code;
    const char firstTail = static_cast<char>(head[2]);
    const char secondTail = static_cast<char>(head[3]);
    at += 4;
    if (!DecodeShortName(compact->stems, data, arrived, stemIndex, firstTail, secondTail,
                         names[pending])) {
      code = DecodeName(compact, names[pending], kNameCapacity, stemIndex, firstTail, secondTail);
      if (code != DAI_OK) return code;
    }
    if (!whole && (code = need(recordBytes)) != DAI_OK) return code;
    LookupEntry& entry = entries[i];
    entry.recordOffset = static_cast<std::uint32_t>(at);
    entry.stemIndex = stemIndex;
    entry.frameCount = frames;
    entry.firstTail = firstTail;
    entry.secondTail = secondTail;
    at += recordBytes;
    if (++pending == kBatch || i + 1 == count) {
      NameHashesOfSlots(batch, pending, hashes);
      for (std::size_t j = 0; j < pending; ++j) entries[i + 1 - pending + j].hash = hashes[j];
      pending = 0;
    }
  }
  bytes.SetPosition(at);
  table.entries.Truncate(count);  // every entry took its head: count <= room
  return DAI_OK;
}

}  // namespace

unsigned long CIndexFile::LoadInx(const char* path, const char* packName) {
  Clear();
  if (path == nullptr) return DAI_E_MISSING_ARGUMENT;
  MemberStream member;
  unsigned long why = DAI_E_CANNOT_OPEN;
  if (!OpenMemberStream(path, packName, &member, &why)) return why;

  lookupIndex = MakeOwned<CompactIndex>();
  if (!lookupIndex) return DAI_E_GENERAL;
  CompactIndex* compact = lookupIndex.get();
  LookupTable& table = compact->lookup;
  char key[kPartCapacity];
  const std::size_t keyLength = MakeKey(stem, key);
  // The member is read whole into the table's block (descrambled); the
  // fields are then taken out of it in the order ReadDai takes them, and
  // the frame records stay where they are.
  if (!table.block.Resize(member.size)) {
    Clear();
    return DAI_E_GENERAL;
  }
  const std::uint32_t got = member.size == 0
                                ? 0
                                : ReadMember(table.block.data(), 1, member.size, member.stream,
                                             member.start, member.size, true);
  MemoryBytes bytes(table.block.data(), member.size, got);
  NoReport report;
  unsigned long code = ReadHeader(bytes, report);
  if (code == DAI_E_WRONG_VERSION) {
    table.block.Clear();  // the empty index stays attached
    return code;
  }
  std::uint32_t count = 0;
  if (code == DAI_OK) code = ReadTablesAndCount(bytes, compact, &count, report);
  if (code == DAI_OK) code = ReadLookupEntries(bytes, count, key, keyLength, compact);
  // A later entry of the same name (or hash) replaces the earlier one.
  if (code == DAI_OK && !table.Finish()) code = DAI_E_GENERAL;
  if (code != DAI_OK) Clear();
  return code;
}

}  // namespace dai
