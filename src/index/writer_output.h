// The output file of the two index writers (WriteDai, WriteAni).
//
// A writer fills a temporary file beside its target (atomic_output.h), so a
// conversion that fails leaves no partial output and an existing file of the
// target's name exactly as it was; the target is replaced only by Commit.
// Every write is checked: the first one that fails is remembered, later ones
// are skipped, and Commit then reports 5.
#ifndef DAI_INDEX_WRITER_OUTPUT_H_
#define DAI_INDEX_WRITER_OUTPUT_H_

#include <cstddef>
#include <cstdint>

#include "platform/atomic_output.h"

namespace dai {

class WriterOutput {
 public:
  // Creates the temporary file for path: 0, or 5 when it cannot be created,
  // or 2 when that failed for want of memory.
  unsigned long Open(const char* path);

  // Append bytes; a failed write makes every later one a no-op and Commit
  // fail. They return false once anything has failed.
  bool Write(const void* data, std::size_t size);
  bool Write8(std::uint8_t value) { return Write(&value, 1); }
  bool Write16(std::uint16_t value);
  bool Write32(std::uint32_t value);
  bool ok() const { return ok_; }

  // Closes the temporary file and moves it over the target: 0, or 5 when a
  // write, the close or the move failed (the temporary file is then removed).
  unsigned long Commit();
  // Removes the temporary file; the target stays as it was. The destructor
  // aborts an output that was not committed.
  void Abort() { output_.Abort(); }

 private:
  AtomicOutput output_;
  bool ok_ = false;
};

}  // namespace dai

#endif  // DAI_INDEX_WRITER_OUTPUT_H_
