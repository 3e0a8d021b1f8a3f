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

// The bytes of a member or file, taken out of blocks of kBlockSize bytes
// that read (a callable: read(buffer, n) -> bytes delivered) fetches, so a
// field costs a copy rather than a read call. A block that comes short ends
// the data: a field that needs bytes beyond it marks the source failed.
template <class RawRead>
class BlockSource {
 public:
  BlockSource(RawRead read, std::uint64_t size) : read_(read), size_(size) {}

  std::uint64_t Remaining() const { return size_ - consumed_; }

  // Takes count elements of elementSize bytes; false unless all of them came.
  bool Take(void* buffer, std::uint32_t elementSize, std::uint32_t count) {
    std::uint64_t bytes = static_cast<std::uint64_t>(elementSize) * count;
    if (bytes > Remaining()) return false;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    if (bytes <= filled_ - next_) {  // the common case: all in the current block
      std::memcpy(out, block_ + next_, static_cast<std::size_t>(bytes));
      next_ += static_cast<std::size_t>(bytes);
      consumed_ += bytes;
      return true;
    }
    while (bytes > 0) {
      if (next_ == filled_ && !Fill()) {
        failed_ = true;
        return false;
      }
      std::size_t n = filled_ - next_;
      if (n > bytes) n = static_cast<std::size_t>(bytes);
      std::memcpy(out, block_ + next_, n);
      next_ += n;
      out += n;
      bytes -= n;
      consumed_ += n;
    }
    return true;
  }
  // The next bytes, taken, when the current block holds all of them; null
  // (and nothing taken) otherwise, when Take must gather them.
  const unsigned char* TakeInPlace(std::size_t bytes) {
    if (bytes > filled_ - next_) return nullptr;
    const unsigned char* at = block_ + next_;
    next_ += bytes;
    consumed_ += bytes;
    return at;
  }
  // True once a field needed bytes that the source holds but could not read.
  bool ReadFailed() const { return failed_; }

 private:
  static constexpr std::size_t kBlockSize = 16384;

  // Fetches the next block; false when nothing more comes.
  bool Fill() {
    if (ended_) return false;
    const std::uint64_t unread = size_ - fetched_;
    const std::size_t want = unread < kBlockSize ? static_cast<std::size_t>(unread) : kBlockSize;
    filled_ = want == 0 ? 0 : read_(block_, want);
    next_ = 0;
    fetched_ += filled_;
    if (filled_ < want || want == 0) ended_ = true;
    return filled_ > 0;
  }

  RawRead read_;
  std::uint64_t size_;
  std::uint64_t consumed_ = 0;  // bytes taken by the reader
  std::uint64_t fetched_ = 0;   // bytes read into blocks
  bool ended_ = false;
  bool failed_ = false;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  unsigned char block_[kBlockSize];
};

// Reads of one pack member, with its first eight bytes descrambled.
struct MemberRead {
  File* stream;
  std::uint32_t memberStart;
  std::uint32_t memberSize;
  std::size_t operator()(unsigned char* buffer, std::size_t n) const {
    return ReadMember(buffer, 1, static_cast<std::uint32_t>(n), stream, memberStart, memberSize,
                      true);
  }
};

// Reads of a plain file, as stored.
struct FileRead {
  File* file;
  std::size_t operator()(unsigned char* buffer, std::size_t n) const {
    return file->Read(buffer, n);
  }
};

using MemberSource = BlockSource<MemberRead>;
using FileSource = BlockSource<FileRead>;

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

// The directory, extension and stem tables, then the entry count. Throws
// std::bad_alloc.
template <class Source>
bool ReadTablesAndCount(Source& source, CompactIndex* compact, std::uint32_t* count) {
  Vector<char> scratch;
  std::uint16_t directories = 0;
  if (!TakeU16(source, &directories)) return false;
  if (!ReadStrings(source, directories, &compact->directories, &scratch)) return false;
  std::uint8_t extensions = 0;
  if (!TakeU8(source, &extensions)) return false;
  if (!ReadStrings(source, extensions, &compact->extensions, &scratch)) return false;
  std::uint16_t stems = 0;
  if (!TakeU16(source, &stems)) return false;
  if (!ReadStrings(source, stems, &compact->stems, &scratch)) return false;
  return TakeU32(source, count);
}

// The head of entry ordinal into entry: its frame count, unscrambled with key,
// then its name fields; room for the frame array is reserved (unless
// reserveFrames is false) but not yet filled (ReadEntryFrames does). False
// when the source ends first, or cannot hold the frames the count announces.
// Throws std::bad_alloc.
template <class Source>
bool ReadEntryHead(Source& source, std::uint32_t ordinal, const char* key, std::size_t keyLength,
                   IndexEntry* entry, bool reserveFrames = true) {
  std::uint8_t stored = 0;
  if (!TakeU8(source, &stored)) return false;
  const std::uint8_t count = ScrambleFrameCount(stored, ordinal, key, keyLength);
  if (kEntryHeaderSize - 1 + count * kFrameRefSize > source.Remaining()) return false;
  if (reserveFrames) entry->frames.reserve(count);
  entry->frameCount = count;
  unsigned char tails[2];
  if (!TakeU16(source, &entry->stemIndex)) return false;
  if (!source.Take(tails, 1, 2)) return false;
  entry->firstTail = static_cast<char>(tails[0]);
  entry->secondTail = static_cast<char>(tails[1]);
  return true;
}

// The frame references of entry, one block of frameCount records, into the
// room ReadEntryHead reserved.
template <class Source>
bool ReadEntryFrames(Source& source, IndexEntry* entry) {
  unsigned char bytes[kMaxFrameRefBytes];
  if (!source.Take(bytes, static_cast<std::uint32_t>(kFrameRefSize), entry->frameCount)) {
    return false;
  }
  FrameRef refs[255];
  DecodeFrameRefs(bytes, entry->frameCount, refs);
  entry->frames.assign(refs, refs + entry->frameCount);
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
  MemberSource source(MemberRead{member.stream, member.start, member.size}, member.size);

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
    std::uint32_t count = 0;
    if (!ReadTablesAndCount(source, compact, &count)) {
      Clear();
      return Shortfall(source);
    }
    // The entries are read in file order, their frames appended to the
    // table's one frame block, and then sorted by name hash. Neither array is
    // sized beyond what the bytes left could hold.
    LookupTable& table = compact->lookup;
    const std::uint64_t left = source.Remaining();
    const std::uint64_t room = left / kEntryHeaderSize;
    table.entries.reserve(static_cast<std::size_t>(count < room ? count : room));
    const std::uint64_t frameRoom = left / kFrameRefSize;
    const std::uint64_t mostFrames = static_cast<std::uint64_t>(count) * 255;
    table.frames.reserve(static_cast<std::size_t>(mostFrames < frameRoom ? mostFrames : frameRoom));
    unsigned char bytes[kMaxFrameRefBytes];
    FrameRef refs[255];
    for (std::uint32_t i = 0; i < count; ++i) {
      IndexEntry head;
      if (!ReadEntryHead(source, i, key, keyLength, &head, false)) {
        Clear();
        return Shortfall(source);
      }
      char name[256];
      const unsigned long code =
          DecodeName(compact, name, sizeof name, head.stemIndex, head.firstTail, head.secondTail);
      if (code != DAI_OK) {
        Clear();
        return code;
      }
      // The frame records are decoded straight out of the block when they lie
      // in it, then appended to the frame block (reserved for all of them
      // above).
      const unsigned char* records = source.TakeInPlace(head.frameCount * kFrameRefSize);
      if (records == nullptr) {
        if (!source.Take(bytes, static_cast<std::uint32_t>(kFrameRefSize), head.frameCount)) {
          Clear();
          return Shortfall(source);
        }
        records = bytes;
      }
      DecodeFrameRefs(records, head.frameCount, refs);
      const std::size_t firstFrame = table.frames.size();
      table.frames.insert(table.frames.end(), refs, refs + head.frameCount);
      LookupEntry entry;
      entry.hash = NameHash(name);
      entry.firstFrame = static_cast<std::uint32_t>(firstFrame);
      entry.stemIndex = head.stemIndex;
      entry.frameCount = head.frameCount;
      entry.firstTail = head.firstTail;
      entry.secondTail = head.secondTail;
      table.entries.push_back(entry);
    }
    // A later entry of the same name (or hash) replaces the earlier one.
    table.Finish();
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
  FileSource source(FileRead{file}, static_cast<std::uint64_t>(size));

  const unsigned long header = ReadHeader(source);
  if (header == DAI_E_WRONG_VERSION) return header;  // the empty index stays attached
  if (header != DAI_OK) {
    Clear();
    return header;
  }

  try {
    CompactIndex* compact = conversionIndex.get();
    std::uint32_t count = 0;
    if (!ReadTablesAndCount(source, compact, &count)) {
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
