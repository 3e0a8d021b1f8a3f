// The process-wide cache of open pack files and the opening of one member.
//
// The cache maps the NameHash of a file name to the record of that open file:
// a pack's data file under the hash of the pack name as the caller passed it,
// its index file under the hash of the derived index file name. Records and
// their streams belong to the cache; they are released, in ascending key
// order, when the library is unloaded, and a pack's two together when more
// packs are open than the limit allows.
//
// The first open of a pack tests its headers and searches its index records
// in turn, reading them in blocks up to the member's; the second reads the
// records that count in one block and hashes them (member_table.h), and later
// opens read nothing but the member: a pack whose every member is opened once
// costs two reads of its index at most. The table stands for the
// index as long as neither file's stamp changes; every open compares them,
// and a pack changed on disk is opened, tested and read again.
#include "pack/pack_cache.h"

#include <cassert>
#include <cstring>

#include "dai/DaiResult.h"
#include "hash/name_hash.h"
#include "pack/pack_format.h"
#include "platform/array.h"
#include "platform/ascii_case.h"

namespace dai {
namespace {

long g_streamsClosed = 0;
std::size_t g_packFileLimit = kPackFileLimit;
// Counts OpenMember calls: the time of a pack's last use.
std::uint64_t g_useClock = 0;

class PackCache {
 public:
  PackCache() = default;
  PackCache(const PackCache&) = delete;
  PackCache& operator=(const PackCache&) = delete;
  ~PackCache() { CloseAll(); }

  // The record stored under key, or null.
  PackRecord* Find(std::uint32_t key) {
    const std::size_t at = LowerBound(key);
    return at < slots_.size() && slots_[at].key == key ? slots_[at].record.get() : nullptr;
  }

  // Stores a new record owning stream under key (which must be free). On
  // failure (no memory) the stream is closed and null returned; the cache is
  // unchanged.
  PackRecord* Add(std::uint32_t key, std::uint32_t partner, File* stream) {
    assert(Find(key) == nullptr);
    Slot slot;
    slot.key = key;
    slot.record = MakeOwned<PackRecord>();
    if (!slot.record) {
      CloseStream(stream);
      return nullptr;
    }
    slot.record->stream = stream;
    slot.record->partner = partner;
    slot.record->lastUse = g_useClock;
    PackRecord* raw = slot.record.get();
    if (!slots_.Insert(LowerBound(key), std::move(slot))) {
      // Insert leaves its argument untouched when it cannot grow.
      CloseStream(slot.record->stream);
      slot.record->stream = nullptr;
      return nullptr;
    }
    return raw;
  }

  // Closes the stream of the record under key and removes the record.
  void Remove(std::uint32_t key) {
    const std::size_t at = LowerBound(key);
    if (at == slots_.size() || slots_[at].key != key) return;
    CloseStream(slots_[at].record->stream);
    slots_[at].record->stream = nullptr;
    slots_.Erase(at);
  }

  // Before a file of the pack whose files are keyed a and b is opened: while
  // the open files of other packs use up the limit, closes the files of the
  // one used least recently and forgets it.
  void MakeRoom(std::uint32_t a, std::uint32_t b) {
    while (slots_.size() + 1 > 2 * g_packFileLimit) {
      const Slot* oldest = nullptr;
      for (const Slot& slot : slots_) {
        if (slot.key == a || slot.key == b) continue;
        if (oldest == nullptr || slot.record->lastUse < oldest->record->lastUse) oldest = &slot;
      }
      if (oldest == nullptr) return;
      const std::uint32_t key = oldest->key;
      const std::uint32_t partner = oldest->record->partner;
      Remove(key);
      if (partner != a && partner != b) Remove(partner);
    }
  }

  // Closes every stream in ascending key order, then empties the cache.
  void CloseAll() {
    for (Slot& slot : slots_) {
      CloseStream(slot.record->stream);
      slot.record->stream = nullptr;
    }
    slots_.Clear();
  }

  std::size_t Size() const { return slots_.size(); }

 private:
  struct Slot {
    std::uint32_t key = 0;
    Owned<PackRecord> record;  // never null once stored
  };

  static void CloseStream(File* stream) {
    if (stream == nullptr) return;
    stream->Close();
    delete stream;
    ++g_streamsClosed;
  }

  // The first slot whose key is not below key (slots_.size() if none).
  std::size_t LowerBound(std::uint32_t key) const {
    std::size_t low = 0;
    std::size_t high = slots_.size();
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (slots_[mid].key < key) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }

  // The open files in ascending key order.
  Array<Slot> slots_;
};

// Created (empty, without allocating) when the library is loaded; its
// destructor closes the pack files when the library is unloaded.
PackCache g_packCache;

// True when name ends in ".mpq" in any letter case.
bool EndsInDataExt(const char* name, std::size_t len) {
  if (len < kPackExtensionLength) return false;
  for (std::size_t i = 0; i < kPackExtensionLength; ++i) {
    if (AsciiLowerChar(name[len - kPackExtensionLength + i]) != kPackDataExtension[i]) return false;
  }
  return true;
}

// Derives the index file name of packName into out (kMaxHostPath bytes): the
// lower-cased pack name with ".idx" in place of its ".mpq". False when the
// name is too short, does not end in ".mpq" in any case, or is too long for
// any file to be opened under it.
bool DeriveIndexName(const char* packName, char* out) {
  const std::size_t len = std::strlen(packName);
  if (len < kPackExtensionLength || len >= kMaxHostPath) return false;
  std::memcpy(out, packName, len + 1);
  AsciiLower(out);
  if (std::memcmp(out + len - kPackExtensionLength, kPackDataExtension, kPackExtensionLength) != 0)
    return false;
  std::memcpy(out + len - kPackExtensionLength, kPackIndexExtension, kPackExtensionLength);
  return true;
}

// The cached record of fileName under key, opening and caching the file when
// it is not cached yet (partner is the key of the pack's other file), its
// stream positioned at the first byte. Null when the file cannot be opened or
// no record can be made (why tells which).
PackRecord* CachedFile(std::uint32_t key, std::uint32_t partner, const char* fileName,
                       unsigned long* why) {
  PackRecord* record = g_packCache.Find(key);
  if (record == nullptr) {
    g_packCache.MakeRoom(key, partner);
    File* stream = File::Open(fileName, File::Mode::kRead, why);
    if (stream == nullptr) return nullptr;
    record = g_packCache.Add(key, partner, stream);
    if (record == nullptr) {
      *why = DAI_E_GENERAL;
      return nullptr;
    }
  }
  record->lastUse = g_useClock;
  record->stream->Seek(0);
  return record;
}

bool ReadHeader(File* stream, PackHeader* header) {
  unsigned char bytes[kPackHeaderSize];
  if (stream->Read(bytes, sizeof bytes) != sizeof bytes) return false;
  *header = DecodePackHeader(bytes);
  return true;
}

// The header test, its conditions in their order.
bool HeadersMatch(const PackHeader& index, const PackHeader& data, std::uint32_t packHash,
                  std::uint32_t indexHash) {
  return MagicIs(index.magic, kIndexMagic) && MagicIs(data.magic, kDataMagic) &&
         index.companionHash == packHash && data.companionHash == indexHash &&
         index.version == kPackVersion && data.version == kPackVersion;
}

// The number of records that count in an index file of indexSize bytes whose
// header gives memberCount: at most memberCount, and as many as the file
// holds whole.
std::size_t RecordsThatCount(std::int64_t indexSize, std::int32_t memberCount) {
  if (memberCount <= 0 || indexSize <= static_cast<std::int64_t>(kPackHeaderSize)) return 0;
  const std::int64_t whole = (indexSize - static_cast<std::int64_t>(kPackHeaderSize)) /
                             static_cast<std::int64_t>(kPackRecordSize);
  return static_cast<std::size_t>(whole < memberCount ? whole : memberCount);
}

// Reads the records that count from the index stream (just after its header)
// into table, in one block, and hashes them. True when they all came in and
// the hash was made. False when no memory was left (why is then
// DAI_E_GENERAL and the table empty), or when a read came up short of what
// the file's size promised (a read fault: the table then holds the records
// read before it, not hashed, for this open only).
bool ReadTable(File* index, std::size_t count, MemberTable* table, unsigned long* why) {
  unsigned char* room = nullptr;
  if (!table->Allocate(count, &room)) {
    *why = DAI_E_GENERAL;
    return false;
  }
  if (!index->Seek(static_cast<std::int64_t>(kPackHeaderSize))) {
    table->Clear();
    return false;
  }
  const std::size_t got = count != 0 ? index->Read(room, count * kPackRecordSize) : 0;
  table->SetCount(got / kPackRecordSize);
  if (got != count * kPackRecordSize) return false;
  if (!table->Build()) {
    *why = DAI_E_GENERAL;
    table->Clear();
    return false;
  }
  return true;
}

// The first open of a pack does not make its table: it reads the records
// from the index stream (just after its header) in blocks, only up to the
// member's first record, and searches them in turn. count records count.
bool ScanRecords(File* index, std::size_t count, std::uint32_t memberHash, PackIndexRecord* found) {
  // Process-wide, as the library is used from one thread at a time.
  static unsigned char block[4096 * kPackRecordSize];
  std::size_t left = count;
  while (left != 0) {
    const std::size_t want = left < 4096 ? left : 4096;
    const std::size_t whole = index->Read(block, want * kPackRecordSize) / kPackRecordSize;
    if (FindRecordLinear(block, whole, memberHash, found)) return true;
    if (whole != want) return false;
    left -= want;
  }
  return false;
}

// True when the member's bytes lie wholly inside a data file of dataSize bytes.
bool InsideDataFile(std::int64_t dataSize, const MemberSpan& span) {
  if (span.offset < 0 || dataSize < 0) return false;
  return static_cast<std::int64_t>(span.offset) + static_cast<std::int64_t>(span.size) <= dataSize;
}

// Positions data at the member of record and stores its size; null (size
// untouched) when the member does not lie inside the data file, which is
// dataSize bytes long.
File* PositionAt(File* data, std::int64_t dataSize, const PackIndexRecord& record,
                 std::uint32_t* memberSize) {
  MemberSpan span;
  span.offset = MemberOffset(record);
  span.size = MemberSize(record);
  // A member that does not lie inside the data file cannot be read as itself.
  if (!InsideDataFile(dataSize, span) || !data->Seek(span.offset)) return nullptr;
  *memberSize = span.size;
  return data;
}

// Opens the member from the tested pack's member table, when both files are
// as they were when it was read. Sets *handled when it could answer (the
// result is then the answer); otherwise the pack's files are closed, to be
// opened and read again.
File* OpenFromTable(std::uint32_t packHash, PackRecord* data, std::uint32_t memberHash,
                    std::uint32_t* memberSize, unsigned long* why, bool* handled) {
  *handled = false;
  PackRecord* index = g_packCache.Find(data->partner);
  FileStamp dataNow;
  FileStamp indexNow;
  if (index == nullptr || !data->stream->Stamp(&dataNow) || !index->stream->Stamp(&indexNow) ||
      dataNow != data->stamp || indexNow != index->stamp) {
    // Changed on disk: the pack is opened and read afresh (the streams'
    // buffers may still hold the old bytes).
    g_packCache.Remove(data->partner);
    g_packCache.Remove(packHash);
    return nullptr;
  }
  *handled = true;
  data->lastUse = g_useClock;
  index->lastUse = g_useClock;
  // The second open of the pack makes the table; a failure leaves the pack
  // tested, and the next open tries again.
  if (!data->members.built()) {
    const bool made = ReadTable(index->stream, RecordsThatCount(indexNow.size, data->memberCount),
                                &data->members, why);
    if (!made) {
      PackIndexRecord record;
      const bool found = data->members.Find(memberHash, &record);
      data->members.Clear();
      if (!found || *why == DAI_E_GENERAL) return nullptr;
      return PositionAt(data->stream, dataNow.size, record, memberSize);
    }
  }
  PackIndexRecord record;
  if (!data->members.Find(memberHash, &record)) return nullptr;
  return PositionAt(data->stream, dataNow.size, record, memberSize);
}

}  // namespace

File* OpenMember(const char* memberPath, const char* packName, std::uint32_t* memberSize,
                 unsigned long* why) {
  unsigned long ignored;
  if (why == nullptr) why = &ignored;
  *why = DAI_E_CANNOT_OPEN;
  if (memberPath == nullptr || packName == nullptr || memberSize == nullptr) return nullptr;
  ++g_useClock;
  const std::uint32_t packHash = NameHash(packName);
  const std::uint32_t memberHash = NameHash(memberPath);

  // A pack read before: its member table answers.
  PackRecord* cached = g_packCache.Find(packHash);
  if (cached != nullptr && cached->tested && EndsInDataExt(packName, std::strlen(packName))) {
    bool handled = false;
    File* stream = OpenFromTable(packHash, cached, memberHash, memberSize, why, &handled);
    if (handled) return stream;
  }

  char indexName[kMaxHostPath];
  if (!DeriveIndexName(packName, indexName)) return nullptr;
  const std::uint32_t indexHash = NameHash(indexName);

  PackRecord* index = CachedFile(indexHash, packHash, indexName, why);
  if (index == nullptr) return nullptr;
  PackRecord* data = CachedFile(packHash, indexHash, packName, why);
  if (data == nullptr) return nullptr;
  data->tested = false;
  data->members.Clear();

  PackHeader indexHeader;
  PackHeader dataHeader;
  const bool indexRead = ReadHeader(index->stream, &indexHeader);
  const bool dataRead = ReadHeader(data->stream, &dataHeader);
  if (!indexRead || !dataRead || !HeadersMatch(indexHeader, dataHeader, packHash, indexHash)) {
    // Both files are opened and tested afresh by the next open of this pack.
    g_packCache.Remove(indexHash);
    g_packCache.Remove(packHash);
    return nullptr;
  }

  if (!index->stream->Stamp(&index->stamp) || !data->stream->Stamp(&data->stamp)) return nullptr;
  data->memberCount = indexHeader.memberCount;
  data->tested = true;
  PackIndexRecord record;
  if (!ScanRecords(index->stream, RecordsThatCount(index->stamp.size, indexHeader.memberCount),
                   memberHash, &record)) {
    return nullptr;
  }
  return PositionAt(data->stream, data->stamp.size, record, memberSize);
}

bool OpenMemberStream(const char* memberPath, const char* packName, MemberStream* member,
                      unsigned long* why) {
  unsigned long ignored;
  if (why == nullptr) why = &ignored;
  std::uint32_t size = 0;
  File* stream = OpenMember(memberPath, packName, &size, why);
  if (stream == nullptr) return false;
  const std::int64_t start = stream->Tell();
  if (start < 0) {
    *why = DAI_E_CANNOT_OPEN;
    return false;
  }
  member->stream = stream;
  member->start = static_cast<std::uint32_t>(start);
  member->size = size;
  return true;
}

namespace testing {

void ResetPackCache() { g_packCache.CloseAll(); }

std::size_t PackCacheSize() { return g_packCache.Size(); }

long PackStreamsClosed() { return g_streamsClosed; }

std::size_t SetPackFileLimit(std::size_t packs) {
  const std::size_t previous = g_packFileLimit;
  g_packFileLimit = packs != 0 ? packs : 1;
  return previous;
}

}  // namespace testing
}  // namespace dai
