// The output file of the two index writers (the text-to-binary conversion, WriteAni).
//
// A writer fills a temporary file beside its target (atomic_output.h), so a
// conversion that fails leaves no partial output and an existing file of the
// target's name exactly as it was; the target is replaced only by Commit.
// Output is gathered into blocks of kWriterBlockSize bytes, each stored with
// one file write: the writers append a few bytes at a time, and a file call per
// line costs more than building the line. Every file write is checked: the
// first one that fails is remembered, later ones are skipped, and Commit then
// reports 5.
#ifndef DAI_INDEX_WRITER_OUTPUT_H_
#define DAI_INDEX_WRITER_OUTPUT_H_

#include <cstddef>
#include <cstdint>

#include "platform/array.h"
#include "platform/atomic_output.h"

namespace dai {

// Bytes gathered before they are stored with one file write.
constexpr std::size_t kWriterBlockSize = 64 * 1024;

class WriterOutput {
 public:
  WriterOutput() = default;
  WriterOutput(const WriterOutput&) = delete;
  WriterOutput& operator=(const WriterOutput&) = delete;
  ~WriterOutput();

  // Creates the temporary file for path and its block buffer: 0, or 5 when
  // the file cannot be created, or 2 when that failed for want of memory.
  unsigned long Open(const char* path);

  // Append bytes; a failed file write makes every later one a no-op and
  // Commit fail. They return false once anything has failed (a write that
  // only fills the block succeeds; its bytes are checked when stored).
  bool Write(const void* data, std::size_t size);
  // Room for size more bytes in the block, to be filled by the caller in
  // place of a Write of them; null when they do not fit (or something
  // failed): Write them then.
  unsigned char* Room(std::size_t size) {
    if (!ok_ || size > kWriterBlockSize - used_) return nullptr;
    unsigned char* at = block_.data() + used_;
    used_ += size;
    return at;
  }
  // Room for up to size (at most kWriterBlockSize) more bytes, stored first
  // when the block has less left; the caller writes some of them and takes
  // those with Take. Null once anything has failed.
  unsigned char* Space(std::size_t size) {
    if (ok_ && size <= kWriterBlockSize - used_) return block_.data() + used_;
    return SpaceAfterFlush(size);
  }
  // Takes the first n bytes of the room Space gave.
  void Take(std::size_t n) { used_ += n; }
  bool Write8(std::uint8_t value) { return Write(&value, 1); }
  bool Write16(std::uint16_t value);
  bool Write32(std::uint32_t value);
  bool ok() const { return ok_; }

  // Stores the last block, closes the temporary file and moves it over the
  // target: 0, or 5 when a write, the close or the move failed (the temporary
  // file is then removed).
  unsigned long Commit();
  // Removes the temporary file; the target stays as it was. The destructor
  // aborts an output that was not committed.
  void Abort();

 private:
  // Stores the gathered bytes with one file write.
  bool Flush();
  unsigned char* SpaceAfterFlush(std::size_t size);
  void ReleaseBlock();

  AtomicOutput output_;
  // kWriterBlockSize bytes from a good Open to Commit or Abort, else empty.
  Array<unsigned char> block_;
  std::size_t used_ = 0;
  bool ok_ = false;
};

}  // namespace dai

#endif  // DAI_INDEX_WRITER_OUTPUT_H_
