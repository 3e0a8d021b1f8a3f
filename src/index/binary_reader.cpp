// The two readers of the binary index form (layout in binary_format.h):
//
//   LoadInx  a pack member, through ReadMember, into the look-up form
//            (entries keyed by the NameHash of their decoded names)
//   ReadDai  a plain file into the conversion form (entries in file order)
//
// Both read the same fields in the same order through a small byte source
// that knows how many bytes are left (the member's size, or the file's), so
// neither ever reads past the end of its member or file. A source that runs
// out before the counts in the file are satisfied fails the read with code 2
// (a read that fails although the bytes are there gives 5),
// and no string or frame array is allocated larger than the bytes left could
// fill: a huge count in a tiny file fails at once.
#include <cstring>
#include <new>
#include <utility>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/index_file.h"
#include "index/name_codec.h"
#include "index/name_hash.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "platform/ascii_case.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/path_split.h"

namespace dai {
namespace {

// Most frames one entry can hold: the count is one byte.
constexpr std::size_t kMaxFrameRefBytes = 255 * kFrameRefSize;

// The bytes of one pack member, read with its first eight bytes descrambled.
class MemberSource {
 public:
  MemberSource(File* stream, std::uint32_t memberStart, std::uint32_t memberSize)
      : stream_(stream), memberStart_(memberStart), memberSize_(memberSize) {}

  std::uint64_t Remaining() const { return memberSize_ - consumed_; }

  // Reads count elements of elementSize bytes; false unless all of them came.
  bool Take(void* buffer, std::uint32_t elementSize, std::uint32_t count) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(elementSize) * count;
    if (bytes > Remaining()) return false;
    if (bytes == 0) return true;
    const std::uint32_t got =
        ReadMember(buffer, elementSize, count, stream_, memberStart_, memberSize_, true);
    consumed_ += static_cast<std::uint64_t>(got) * elementSize;
    if (got != count) failed_ = true;
    return got == count;
  }
  // True once a read gave less than the member holds.
  bool ReadFailed() const { return failed_; }

 private:
  File* stream_;
  std::uint32_t memberStart_;
  std::uint64_t memberSize_;
  std::uint64_t consumed_ = 0;
  bool failed_ = false;
};

// The bytes of a plain file, read as stored.
class FileSource {
 public:
  FileSource(File* file, std::uint64_t size) : file_(file), size_(size) {}

  std::uint64_t Remaining() const { return size_ - consumed_; }

  bool Take(void* buffer, std::uint32_t elementSize, std::uint32_t count) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(elementSize) * count;
    if (bytes > Remaining()) return false;
    if (bytes == 0) return true;
    const std::size_t got = file_->Read(buffer, static_cast<std::size_t>(bytes));
    consumed_ += got;
    if (got != bytes) failed_ = true;
    return got == bytes;
  }
  // True once a read gave less than the file holds.
  bool ReadFailed() const { return failed_; }

 private:
  File* file_;
  std::uint64_t size_;
  std::uint64_t consumed_ = 0;
  bool failed_ = false;
};

// The code of a read that stopped: 5 when the source could not deliver bytes
// that it holds (a read failed), 2 when the counts in the file ask for more
// bytes than it holds.
template <class Source>
unsigned long Shortfall(const Source& source) {
  return source.ReadFailed() ? DAI_E_CANNOT_OPEN : DAI_E_GENERAL;
}

// Closes and releases a plain file on every way out of ReadDai.
class FileCloser {
 public:
  explicit FileCloser(File* file) : file_(file) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    file_->Close();
    delete file_;
  }

 private:
  File* file_;
};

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

// count string records into table. A record of length 0 is the empty string;
// a record whose last byte is not NUL keeps its bytes and is terminated after
// them (the table cuts at an embedded NUL). scratch holds the record's bytes.
// Throws std::bad_alloc.
template <class Source>
bool ReadStrings(Source& source, std::uint32_t count, StringTable* table, Vector<char>* scratch) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t length = 0;
    if (!TakeU16(source, &length)) return false;
    if (length > source.Remaining()) return false;
    if (length == 0) {
      table->Append("", 0);
      continue;
    }
    if (scratch->size() < length) scratch->resize(length);
    if (!source.Take(scratch->data(), 1, length)) return false;
    table->Append(scratch->data(), length);
  }
  return true;
}

// The directory, extension and stem tables. Throws std::bad_alloc.
template <class Source>
bool ReadTables(Source& source, CompactIndex* compact) {
  Vector<char> scratch;
  std::uint16_t directories = 0;
  if (!TakeU16(source, &directories)) return false;
  if (!ReadStrings(source, directories, &compact->directories, &scratch)) return false;
  std::uint8_t extensions = 0;
  if (!TakeU8(source, &extensions)) return false;
  if (!ReadStrings(source, extensions, &compact->extensions, &scratch)) return false;
  std::uint16_t stems = 0;
  if (!TakeU16(source, &stems)) return false;
  return ReadStrings(source, stems, &compact->stems, &scratch);
}

// The head of entry ordinal into entry: its frame count, unscrambled with key,
// then its name fields; the frame array is sized but not yet filled. False
// when the source ends first, or cannot hold the frames the count announces.
// Throws std::bad_alloc.
template <class Source>
bool ReadEntryHead(Source& source, std::uint32_t ordinal, const char* key, std::size_t keyLength,
                   IndexEntry* entry) {
  std::uint8_t stored = 0;
  if (!TakeU8(source, &stored)) return false;
  const std::uint8_t count = ScrambleFrameCount(stored, ordinal, key, keyLength);
  if (kEntryHeaderSize - 1 + count * kFrameRefSize > source.Remaining()) return false;
  entry->frames.resize(count);
  entry->frameCount = count;
  unsigned char tails[2];
  if (!TakeU16(source, &entry->stemIndex)) return false;
  if (!source.Take(tails, 1, 2)) return false;
  entry->firstTail = static_cast<char>(tails[0]);
  entry->secondTail = static_cast<char>(tails[1]);
  return true;
}

// The frame references of entry, one block of frameCount records.
template <class Source>
bool ReadEntryFrames(Source& source, IndexEntry* entry) {
  unsigned char bytes[kMaxFrameRefBytes];
  if (!source.Take(bytes, static_cast<std::uint32_t>(kFrameRefSize), entry->frameCount)) {
    return false;
  }
  DecodeFrameRefs(bytes, entry->frameCount, entry->frames.data());
  return true;
}

// The frame-count key: text upper-cased, and its length.
std::size_t MakeKey(const char* text, char* key) {
  std::size_t length = 0;
  while (length + 1 < kPartCapacity && text[length] != '\0') {
    key[length] = AsciiUpperChar(text[length]);
    ++length;
  }
  key[length] = '\0';
  return length;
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
  MemberSource source(member.stream, member.start, member.size);

  const unsigned long header = ReadHeader(source);
  if (header == DAI_E_WRONG_VERSION) return header;  // the empty index stays attached
  if (header != DAI_OK) {
    Clear();
    return header;
  }

  char key[kPartCapacity];
  const std::size_t keyLength = MakeKey(stem, key);
  try {
    CompactIndex* compact = lookupIndex.get();
    if (!ReadTables(source, compact)) {
      Clear();
      return Shortfall(source);
    }
    std::uint32_t count = 0;
    if (!TakeU32(source, &count)) {
      Clear();
      return Shortfall(source);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      IndexEntry entry;
      if (!ReadEntryHead(source, i, key, keyLength, &entry)) {
        Clear();
        return Shortfall(source);
      }
      char name[256];
      const unsigned long code = DecodeName(compact, name, sizeof name, entry.stemIndex,
                                            entry.firstTail, entry.secondTail);
      if (code != DAI_OK) {
        Clear();
        return code;
      }
      // A later entry of the same name (or hash) replaces the earlier one.
      IndexEntry& slot = compact->lookup[NameHash(name)];
      slot = std::move(entry);
      if (!ReadEntryFrames(source, &slot)) {
        Clear();
        return Shortfall(source);
      }
    }
  } catch (const std::bad_alloc&) {
    Clear();
    return DAI_E_GENERAL;
  }
  return DAI_OK;
}

unsigned long CIndexFile::ReadDai(const char* path) {
  Clear();
  if (path == nullptr) return DAI_E_MISSING_ARGUMENT;
  unsigned long why = DAI_OK;
  File* file = File::Open(path, File::Mode::kRead, &why);
  if (file == nullptr) return why;
  FileCloser closer(file);
  const std::int64_t size = file->Size();
  if (size < 0) return DAI_E_CANNOT_OPEN;

  conversionIndex = MakeOwned<CompactIndex>();
  if (!conversionIndex) return DAI_E_GENERAL;
  FileSource source(file, static_cast<std::uint64_t>(size));

  const unsigned long header = ReadHeader(source);
  if (header == DAI_E_WRONG_VERSION) return header;  // the empty index stays attached
  if (header != DAI_OK) {
    Clear();
    return header;
  }

  try {
    CompactIndex* compact = conversionIndex.get();
    if (!ReadTables(source, compact)) {
      Clear();
      return Shortfall(source);
    }
    std::uint32_t count = 0;
    if (!TakeU32(source, &count)) {
      Clear();
      return Shortfall(source);
    }

    char extension[kPartCapacity];
    SetIdentity(path, extension);
    char key[kPartCapacity];
    const std::size_t keyLength = MakeKey(stem, key);

    for (std::uint32_t i = 0; i < count; ++i) {
      IndexEntry entry;
      if (!ReadEntryHead(source, i, key, keyLength, &entry)) {
        Clear();
        return Shortfall(source);
      }
      compact->entries.push_back(std::move(entry));
      if (!ReadEntryFrames(source, &compact->entries.back())) {
        Clear();
        return Shortfall(source);
      }
    }
  } catch (const std::bad_alloc&) {
    Clear();
    return DAI_E_GENERAL;
  }
  return DAI_OK;
}

}  // namespace dai
