// The reader of the binary index form in a plain file (layout in
// binary_format.h): ReadDai reads it through a block source into the
// conversion form, entries in file order. It takes the fields in the order
// the in-pack loader does (binary_fields.h) and knows how many bytes the file
// holds, so it never reads past its end.
//
// Data that runs out before the counts in the file are satisfied fails the
// read with code 2 (a read that fails although the bytes are there gives 5),
// and no string or frame array is allocated larger than the bytes left could
// fill: a huge count in a tiny file fails at once.
#include <cstring>
#include <utility>

#include "dai/DaiResult.h"
#include "index/binary_fields.h"
#include "index/binary_format.h"
#include "index/index_file.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/path_split.h"
#include "platform/word_bytes.h"

namespace dai {
namespace {

using binary_fields::MakeKey;
using binary_fields::ReadHeader;
using binary_fields::ReadTablesAndCount;
using binary_fields::Shortfall;
using binary_fields::TakeU16;
using binary_fields::TakeU8;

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

// Reads of a plain file, as stored.
struct FileRead {
  File* file;
  std::size_t operator()(unsigned char* buffer, std::size_t n) const {
    return file->Read(buffer, n);
  }
};

using FileSource = BlockSource<FileRead>;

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

// count string records into table. A record of length 0 is the empty string;
// a record whose last byte is not NUL keeps its bytes and is terminated after
// them (the table cuts at an embedded NUL). scratch holds the record's bytes.
// 0, the Shortfall code when the source ends first, 2 without memory.
template <class Source>
unsigned long ReadStrings(Source& source, std::uint32_t count, StringTable* table,
                          Array<char>* scratch) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t length = 0;
    if (!TakeU16(source, &length)) return Shortfall(source);
    if (length > source.Remaining()) return Shortfall(source);
    if (length == 0) {
      if (!table->Append("", 0)) return DAI_E_GENERAL;
      continue;
    }
    const unsigned char* inPlace = source.TakeInPlace(length);
    if (inPlace != nullptr) {
      // Mostly the record's last byte is the string's NUL.
      if (!table->AppendWithoutNul(reinterpret_cast<const char*>(inPlace),
                                   BytesBeforeNul(inPlace, length))) {
        return DAI_E_GENERAL;
      }
      continue;
    }
    if (scratch->size() < length && !scratch->Resize(length)) return DAI_E_GENERAL;
    if (!source.Take(scratch->data(), 1, length)) return Shortfall(source);
    if (!table->Append(scratch->data(), length)) return DAI_E_GENERAL;
  }
  return DAI_OK;
}

// The head of entry ordinal into entry: its frame count, unscrambled with key,
// then its name fields; room for the frame array is reserved (unless
// reserveFrames is false) but not yet filled (ReadEntryFrames does). 0; the
// Shortfall code when the source ends first, or cannot hold the frames the
// count announces; 2 when the room cannot be had.
template <class Source>
unsigned long ReadEntryHead(Source& source, std::uint32_t ordinal, const char* key,
                            std::size_t keyLength, IndexEntry* entry, bool reserveFrames = true) {
  std::uint8_t stored = 0;
  if (!TakeU8(source, &stored)) return Shortfall(source);
  const std::uint8_t count = ScrambleFrameCount(stored, ordinal, key, keyLength);
  if (kEntryHeaderSize - 1 + count * kFrameRefSize > source.Remaining()) return Shortfall(source);
  if (reserveFrames && !entry->frames.Reserve(count)) return DAI_E_GENERAL;
  entry->frameCount = count;
  unsigned char tails[2];
  if (!TakeU16(source, &entry->stemIndex)) return Shortfall(source);
  if (!source.Take(tails, 1, 2)) return Shortfall(source);
  entry->firstTail = static_cast<char>(tails[0]);
  entry->secondTail = static_cast<char>(tails[1]);
  return DAI_OK;
}

// The frame references of entry, one block of frameCount records, into the
// room ReadEntryHead reserved: 0, the Shortfall code when the source ends
// first, 2 when there was no room and it cannot be had.
template <class Source>
unsigned long ReadEntryFrames(Source& source, IndexEntry* entry) {
  unsigned char bytes[kMaxFrameRefBytes];
  if (!source.Take(bytes, static_cast<std::uint32_t>(kFrameRefSize), entry->frameCount)) {
    return Shortfall(source);
  }
  FrameRef refs[255];
  DecodeFrameRefs(bytes, entry->frameCount, refs);
  entry->frames.Truncate(0);
  return entry->frames.Append(refs, entry->frameCount) ? DAI_OK : DAI_E_GENERAL;
}

}  // namespace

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

  CompactIndex* compact = conversionIndex.get();
  std::uint32_t count = 0;
  unsigned long code = ReadTablesAndCount(source, compact, &count);
  if (code != DAI_OK) {
    Clear();
    return code;
  }

  char extension[kPartCapacity];
  SetIdentity(path, extension);
  char key[kPartCapacity];
  const std::size_t keyLength = MakeKey(stem, key);

  for (std::uint32_t i = 0; i < count; ++i) {
    IndexEntry entry;
    code = ReadEntryHead(source, i, key, keyLength, &entry);
    if (code == DAI_OK && !compact->entries.PushBack(std::move(entry))) code = DAI_E_GENERAL;
    if (code == DAI_OK) code = ReadEntryFrames(source, &compact->entries.back());
    if (code != DAI_OK) {
      Clear();
      return code;
    }
  }
  return DAI_OK;
}

}  // namespace dai
