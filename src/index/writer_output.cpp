/*
 * Gathered bytes collect in block_, counted by used_, and reach the temporary file when the block
 * lacks room or at Commit. Open sets ok_ last; a failed store, Commit or Abort clears it, and
 * appends then return false. The fixed-width writes pass through Write in little-endian order.
 */
#include "index/writer_output.h"

#include <cstring>

#include "dai/DaiResult.h"
#include "platform/endian.h"

namespace dai {

WriterOutput::~WriterOutput() { ReleaseBlock(); }

void WriterOutput::ReleaseBlock() {
  block_.Clear();
  used_ = 0;
}

unsigned long WriterOutput::Open(const char* path) {
  ok_ = false;
  ReleaseBlock();
  unsigned long why = DAI_OK;
  if (!output_.Open(path, &why)) return why;
  // Not initialised: only the bytes written are stored.
  if (!block_.Resize(kWriterBlockSize)) {
    output_.Abort();
    return DAI_E_GENERAL;
  }
  ok_ = true;
  return DAI_OK;
}

bool WriterOutput::Flush() {
  if (!ok_) return false;
  if (used_ == 0) return true;
  File* file = output_.file();
  if (file == nullptr || !file->Write(block_.data(), used_)) ok_ = false;
  used_ = 0;
  return ok_;
}

bool WriterOutput::Write(const void* data, std::size_t size) {
  if (!ok_) return false;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  while (size != 0) {
    // Stores only when more bytes follow, so an exactly full block waits: with 65530 used, a Write
    // of 10 copies 6, stores the block, then copies 4.
    if (used_ == kWriterBlockSize && !Flush()) return false;
    std::size_t take = kWriterBlockSize - used_;
    if (take > size) take = size;
    std::memcpy(block_.data() + used_, bytes, take);
    used_ += take;
    bytes += take;
    size -= take;
  }
  return true;
}

unsigned char* WriterOutput::SpaceAfterFlush(std::size_t size) {
  // A good Flush leaves used_ at 0, so any size up to a whole block fits.
  if (!ok_ || size > kWriterBlockSize || !Flush()) return nullptr;
  return block_.data() + used_;
}

bool WriterOutput::Write16(std::uint16_t value) {
  unsigned char bytes[2];
  StoreLE16(bytes, value);
  return Write(bytes, sizeof bytes);
}

bool WriterOutput::Write32(std::uint32_t value) {
  unsigned char bytes[4];
  StoreLE32(bytes, value);
  return Write(bytes, sizeof bytes);
}

unsigned long WriterOutput::Commit() {
  // Must come before ReleaseBlock, which zeroes used_ and would drop the unstored tail.
  const bool stored = Flush();
  ReleaseBlock();
  if (!stored) {
    output_.Abort();
    return DAI_E_CANNOT_OPEN;
  }
  ok_ = false;
  return output_.Commit() ? DAI_OK : DAI_E_CANNOT_OPEN;
}

void WriterOutput::Abort() {
  ok_ = false;
  ReleaseBlock();
  output_.Abort();
}

}  // namespace dai
