// The bytes of a plain binary index file, taken out of blocks: the source
// ReadDai reads through (and the reporting walks of binary_report.h, over a
// file or over bytes in memory), with the way it takes string records.
#ifndef DAI_INDEX_BLOCK_SOURCE_H_
#define DAI_INDEX_BLOCK_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dai/DaiResult.h"
#include "index/binary_fields.h"
#include "index/binary_report.h"
#include "index/tables.h"
#include "platform/array.h"
#include "platform/file.h"
#include "platform/word_bytes.h"

namespace dai {

// The bytes of a member or file, taken out of blocks of kBlockSize bytes
// that read (a callable: read(buffer, n) -> bytes delivered) fetches, so a
// field costs a copy rather than a read call. A block that comes short ends
// the data: a field that needs bytes beyond it marks the source failed.
template <class RawRead>
class BlockSource {
 public:
  BlockSource(RawRead read, std::uint64_t size) : read_(read), size_(size) {}

  std::uint64_t Remaining() const { return size_ - consumed_; }
  // Where the next field starts: the bytes taken so far.
  std::uint64_t Offset() const { return consumed_; }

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

// Closes and releases a plain file on every way out of a reader.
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

// count string records of table which into table, each told to report. A
// record of length 0 is the empty string; a record whose last byte is not
// NUL keeps its bytes and is terminated after them (the table cuts at an
// embedded NUL). scratch holds the record's bytes. 0, the Shortfall code
// when the source ends first, 2 without memory.
template <class RawRead, class Report>
unsigned long ReadStrings(BlockSource<RawRead>& source, std::uint32_t count, StringTable* table,
                          Array<char>* scratch, BinaryTable which, Report& report) {
  using binary_fields::Shortfall;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = source.Offset();
    std::uint16_t length = 0;
    if (!binary_fields::TakeU16(source, &length)) {
      report.RanOut(BinaryField::kStringLength, which, i, at);
      return Shortfall(source);
    }
    if (length > source.Remaining()) {
      report.RanOut(BinaryField::kStringText, which, i, at + 2);
      return Shortfall(source);
    }
    if (length == 0) {
      if (!table->Append("", 0)) return DAI_E_GENERAL;
      report.String(which, i, at, length, "");
      continue;
    }
    const unsigned char* inPlace = source.TakeInPlace(length);
    if (inPlace != nullptr) {
      // Mostly the record's last byte is the string's NUL.
      if (!table->AppendWithoutNul(reinterpret_cast<const char*>(inPlace),
                                   BytesBeforeNul(inPlace, length))) {
        return DAI_E_GENERAL;
      }
      report.String(which, i, at, length, reinterpret_cast<const char*>(inPlace));
      continue;
    }
    if (scratch->size() < length && !scratch->Resize(length)) return DAI_E_GENERAL;
    if (!source.Take(scratch->data(), 1, length)) {
      report.RanOut(BinaryField::kStringText, which, i, at + 2);
      return Shortfall(source);
    }
    if (!table->Append(scratch->data(), length)) return DAI_E_GENERAL;
    report.String(which, i, at, length, scratch->data());
  }
  return DAI_OK;
}

}  // namespace dai

#endif  // DAI_INDEX_BLOCK_SOURCE_H_
