// The process-wide cache of open pack files and the opening of one member.
//
// The cache maps the NameHash of a file name to the record of that open file:
// a pack's data file under the hash of the pack name as the caller passed it,
// its index file under the hash of the derived index file name. Records and
// their streams belong to the cache; they are released, in ascending key
// order, when the library is unloaded.
#include "pack/pack_cache.h"

#include <cstring>
#include <new>

#include "dai/DaiResult.h"
#include "hash/name_hash.h"
#include "pack/pack_format.h"
#include "platform/ascii_case.h"

namespace dai {
namespace {

long g_streamsClosed = 0;

class PackCache {
 public:
  PackCache() = default;
  PackCache(const PackCache&) = delete;
  PackCache& operator=(const PackCache&) = delete;
  ~PackCache() { CloseAll(); }

  // The record stored under key, or null.
  PackRecord* Find(std::uint32_t key) {
    auto it = records_.find(key);
    return it != records_.end() ? it->second.get() : nullptr;
  }

  // Stores a new record owning stream under key (which must be free). On
  // failure (no memory) the stream is closed and null returned; the cache is
  // unchanged.
  PackRecord* Add(std::uint32_t key, File* stream) {
    Owned<PackRecord> record = MakeOwned<PackRecord>();
    if (!record) {
      CloseStream(stream);
      return nullptr;
    }
    record->stream = stream;
    PackRecord* raw = record.get();
    try {
      records_.emplace(key, std::move(record));
    } catch (const std::bad_alloc&) {
      // emplace leaves the argument untouched when the node cannot be had.
      if (record) {
        CloseStream(record->stream);
        record->stream = nullptr;
      }
      return nullptr;
    }
    return raw;
  }

  // Closes the stream of the record under key and removes the record.
  void Remove(std::uint32_t key) {
    auto it = records_.find(key);
    if (it == records_.end()) return;
    CloseStream(it->second->stream);
    it->second->stream = nullptr;
    records_.erase(it);
  }

  // Closes every stream in ascending key order, then empties the cache.
  void CloseAll() {
    for (auto& entry : records_) {
      CloseStream(entry.second->stream);
      entry.second->stream = nullptr;
    }
    records_.clear();
  }

  std::size_t Size() const { return records_.size(); }

 private:
  static void CloseStream(File* stream) {
    if (stream == nullptr) return;
    stream->Close();
    delete stream;
    ++g_streamsClosed;
  }

  Map<std::uint32_t, Owned<PackRecord>> records_;
};

// Created (empty, without allocating) when the library is loaded; its
// destructor closes the pack files when the library is unloaded.
PackCache g_packCache;

constexpr char kDataExt[] = ".mpq";
constexpr char kIndexExt[] = ".idx";
constexpr std::size_t kExtLength = 4;

// Derives the index file name of packName into out (kMaxHostPath bytes): the
// lower-cased pack name with ".idx" in place of its ".mpq". False when the
// name is too short, does not end in ".mpq" in any case, or is too long for
// any file to be opened under it.
bool DeriveIndexName(const char* packName, char* out) {
  const std::size_t len = std::strlen(packName);
  if (len < kExtLength || len >= kMaxHostPath) return false;
  std::memcpy(out, packName, len + 1);
  AsciiLower(out);
  if (std::memcmp(out + len - kExtLength, kDataExt, kExtLength) != 0) return false;
  std::memcpy(out + len - kExtLength, kIndexExt, kExtLength);
  return true;
}

// The cached stream of fileName under key, opening and caching it when it is
// not cached yet, positioned at its first byte. Null when the file cannot be
// opened or no record can be made (why tells which).
File* CachedStream(std::uint32_t key, const char* fileName, unsigned long* why) {
  PackRecord* record = g_packCache.Find(key);
  if (record == nullptr) {
    File* stream = File::Open(fileName, File::Mode::kRead, why);
    if (stream == nullptr) return nullptr;
    record = g_packCache.Add(key, stream);
    if (record == nullptr) {
      *why = DAI_E_GENERAL;
      return nullptr;
    }
  }
  record->stream->Seek(0);
  return record->stream;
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

// Reads the index records after the header, at most memberCount of them, and
// stops at the first whose hash is memberHash.
bool FindRecord(File* index, std::int32_t memberCount, std::uint32_t memberHash,
                PackIndexRecord* found) {
  unsigned char bytes[kPackRecordSize];
  for (std::int32_t i = 0; i < memberCount; ++i) {
    if (index->Read(bytes, sizeof bytes) != sizeof bytes) return false;
    const PackIndexRecord record = DecodePackRecord(bytes);
    if (record.nameHash == memberHash) {
      *found = record;
      return true;
    }
  }
  return false;
}

// True when the member's bytes lie wholly inside the data file.
bool InsideDataFile(File* data, const MemberSpan& span) {
  if (span.offset < 0) return false;
  const std::int64_t fileSize = data->Size();
  if (fileSize < 0) return false;
  return static_cast<std::int64_t>(span.offset) + static_cast<std::int64_t>(span.size) <= fileSize;
}

}  // namespace

File* OpenMember(const char* memberPath, const char* packName, std::uint32_t* memberSize,
                 unsigned long* why) {
  unsigned long ignored;
  if (why == nullptr) why = &ignored;
  *why = DAI_E_CANNOT_OPEN;
  if (memberPath == nullptr || packName == nullptr || memberSize == nullptr) return nullptr;
  const std::uint32_t packHash = NameHash(packName);
  const std::uint32_t memberHash = NameHash(memberPath);

  // A member opened before: its place is known.
  if (PackRecord* data = g_packCache.Find(packHash)) {
    auto member = data->members.find(memberHash);
    if (member != data->members.end()) {
      auto span = data->spans.find(memberHash);
      if (span == data->spans.end() || !member->second->Seek(span->second.offset)) return nullptr;
      *memberSize = span->second.size;
      return member->second;
    }
  }

  char indexName[kMaxHostPath];
  if (!DeriveIndexName(packName, indexName)) return nullptr;
  const std::uint32_t indexHash = NameHash(indexName);

  File* index = CachedStream(indexHash, indexName, why);
  if (index == nullptr) return nullptr;
  File* data = CachedStream(packHash, packName, why);
  if (data == nullptr) return nullptr;

  PackHeader indexHeader;
  PackHeader dataHeader;
  const bool indexRead = ReadHeader(index, &indexHeader);
  const bool dataRead = ReadHeader(data, &dataHeader);
  if (!indexRead || !dataRead || !HeadersMatch(indexHeader, dataHeader, packHash, indexHash)) {
    // Both files are opened and tested afresh by the next open of this pack.
    g_packCache.Remove(indexHash);
    g_packCache.Remove(packHash);
    return nullptr;
  }

  PackIndexRecord record;
  if (!FindRecord(index, indexHeader.memberCount, memberHash, &record)) return nullptr;
  MemberSpan span;
  span.offset = MemberOffset(record);
  span.size = MemberSize(record);
  // A member that does not lie inside the data file cannot be read as itself.
  if (!InsideDataFile(data, span) || !data->Seek(span.offset)) return nullptr;

  PackRecord* dataRecord = g_packCache.Find(packHash);
  if (dataRecord == nullptr) return nullptr;
  try {
    dataRecord->spans[memberHash] = span;
    try {
      dataRecord->members[memberHash] = data;
    } catch (const std::bad_alloc&) {
      dataRecord->spans.erase(memberHash);
      throw;
    }
  } catch (const std::bad_alloc&) {
    *why = DAI_E_GENERAL;
    return nullptr;
  }
  *memberSize = span.size;
  return data;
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

}  // namespace testing
}  // namespace dai
